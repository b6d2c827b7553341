// The request "show your window" from one process of the user to the window instance: a
// Unix stream socket in the configuration's lock folder on which the window instance listens.
#pragma once

#include <optional>

#include "core/desktop/lock_folder.h"

inline constexpr const char* kShowUiSocket = "show-ui.sock";

// Connects to the window instance's socket and sends the request. False when nobody listens.
bool SendShowUiRequest(const LockFolder& folder);

// The window instance's end. Open it only while holding the application lock: a socket
// file left by an ended instance is replaced.
class ShowUiListener {
  public:
    static std::optional<ShowUiListener> Open(const LockFolder& folder);

    ShowUiListener(ShowUiListener&& other) noexcept;
    ShowUiListener& operator=(ShowUiListener&&) = delete;
    ShowUiListener(const ShowUiListener&) = delete;
    ShowUiListener& operator=(const ShowUiListener&) = delete;
    ~ShowUiListener();

    // Readable when a request is waiting (for the window's event loop; non-blocking).
    int fd() const { return fd_; }
    // Accepts every waiting request; the number taken.
    int TakeRequests();

  private:
    ShowUiListener(int fd, LockFolder folder) : fd_(fd), folder_(std::move(folder)) {}
    int fd_ = -1;
    LockFolder folder_;  // where the socket is removed again
};

// The request "show your window" from one process of the user to the window instance: a
// Unix stream socket in the runtime folder on which the window instance listens.
#pragma once

#include <filesystem>
#include <optional>

inline constexpr const char* kShowUiSocket = "show-ui.sock";

// Connects to the window instance's socket and sends the request. False when nobody listens.
bool SendShowUiRequest(const std::filesystem::path& runtimeFolder);

// The window instance's end. Open it only while holding the application lock: a socket
// file left by an ended instance is replaced.
class ShowUiListener {
  public:
    static std::optional<ShowUiListener> Open(const std::filesystem::path& runtimeFolder);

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
    ShowUiListener(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

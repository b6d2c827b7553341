// Instance control between processes of one user: advisory locks (flock) on files in a
// private runtime folder, released by the kernel when the process ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// $XDG_RUNTIME_DIR/zarvindo/, else $TMPDIR/zarvindo-<uid>/ (TMPDIR default /tmp); created
// with mode 0700. When that is not a private folder of this user (a link, another owner,
// open to others: someone else may have made it first), a private folder in the user's home
// is used instead, $XDG_STATE_HOME/zarvindo/ (default ~/.local/state/zarvindo/); when that
// cannot be had either (no writable home), `dataFolder`/locks/<computer name>/, unless
// `dataFolder` is empty. `note` receives one line that says which folders were passed over
// and why, or, with none, why none could be had.
std::optional<std::filesystem::path> RuntimeFolder(std::string* note = nullptr,
                                                   const std::filesystem::path& dataFolder = {});

inline constexpr std::string_view kApplicationLock = "application.lock";
inline constexpr std::string_view kCommandLineLock = "commandline.lock";

class InstanceLock {
  public:
    // Takes the named lock in `folder` without waiting; none when another holder has it
    // or the file cannot be opened.
    static std::optional<InstanceLock> TryAcquire(const std::filesystem::path& folder,
                                                  std::string_view name);
    // The same, trying again for up to `patience` while someone else has it (a window
    // start holds the command-line lock only for the moment it tests it).
    static std::optional<InstanceLock> AcquireWithin(const std::filesystem::path& folder,
                                                     std::string_view name,
                                                     std::chrono::milliseconds patience);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

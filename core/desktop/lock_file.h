// Opening a lock file that no one but this user can have made or can open: the file a lock
// is taken on must be this user's own, or another user could hold the lock for ever.
#pragma once

#include <optional>
#include <string>

#include "platform/unique_fd.h"

// Opens `name` in the folder open as `folder` for reading and writing, made with mode 0600
// when missing. Nothing is followed and nothing blocks (a FIFO, a link). The file must be a
// regular file of this user with mode 0600. When it cannot be had: none, and `why` (when
// given) is the end of a sentence that says why, e.g. "is not a private file of this user".
UniqueFd OpenPrivateLockFile(int folder, const std::string& name, std::string* why);

/*
 * Checks that the configuration database and its companion files are either missing or this user's
 * own regular files or folders, and builds the line that reports a refusal. ConfigFileRefusal
 * checks the database inside a data folder; ConnectConfigDatabase checks the file named in a
 * connect string through ForeignConfigFile.
 */
#include "core/config/config_file_owner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config/config_setup.h"
#include "core/texts/ui_text.h"
#include "platform/text/utf.h"

std::optional<std::string> ForeignConfigFile(std::string_view databaseFile) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string path = std::string(databaseFile) + suffix;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW looks at a link itself, so a link is never S_ISREG or S_ISDIR and is
        // refused whatever it points at.
        if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // missing; a folder that cannot be reached is said by its opening
        }
        const bool ownKind = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
        // The owner is compared with this process's effective user ID.
        if (!ownKind || st.st_uid != ::geteuid()) {
            return path;
        }
    }
    return std::nullopt;
}

std::u16string ConfigFileRefusalLine(std::string_view path) {
    return UiText(1558) + u" " + txt::FromUtf8(path) + u" " + UiText(1551) + u".";
}

std::optional<std::u16string> ConfigFileRefusal(std::u16string_view dataFolder) {
    // The folder and the file name are joined as they are, so the folder must end with a
    // separator.
    const auto foreign = ForeignConfigFile(
        txt::ToUtf8(std::u16string(dataFolder) + std::u16string(kConfigDatabaseFileName)));
    if (!foreign) {
        return std::nullopt;
    }
    return ConfigFileRefusalLine(*foreign);
}

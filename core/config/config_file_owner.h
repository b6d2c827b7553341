// The configuration database's files must be this user's own: SQLite follows a link at
// the database's place (making the database, its -wal and its -shm at the link's target,
// also where the link leads nowhere) and opens whatever file stands there. What another
// user could have placed there is refused, as the data folder's lock file is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The first of `databaseFile` and its "-wal", "-shm" and "-journal" files that stands
// there but may not be used: a link (also one to nothing), a FIFO, a socket or a device,
// or an entry of another user. Nothing when each is missing, or this user's file or
// folder (a folder fails as a damaged database does). Modes are not looked at, so a file
// system that keeps none is used as it is.
std::optional<std::string> ForeignConfigFile(std::string_view databaseFile);

// The configuration database of `dataFolder` (ends with "/") when one of its files may not
// be used: the line that says so, in the language of the UI texts.
std::optional<std::u16string> ConfigFileRefusal(std::u16string_view dataFolder);
// The same line for `path`.
std::u16string ConfigFileRefusalLine(std::string_view path);

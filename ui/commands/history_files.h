// The .eml copies that report rows link to: found by history row, and accepted only
// when they lie below the message copy folder once links are resolved.
#pragma once

#include <filesystem>
#include <optional>

class CAppState;

struct HistoryFile {
    enum class Status { NoFile, Outside, Inside };
    Status status = Status::NoFile;
    std::filesystem::path path;  // resolved, for Inside
};

// The copy of history row `historyId`: NoFile when the row names none, Outside when its
// path leaves the message copy folder.
HistoryFile ResolveHistoryFile(CAppState& state, int historyId);

// Whether `path`, resolved, lies below `folder`, resolved (not the folder itself).
bool LiesBelow(const std::filesystem::path& path, const std::filesystem::path& folder);

// The copy's source as "<copy>.txt", written once (owner-only) and then reused; nothing
// when it cannot be written.
std::optional<std::filesystem::path> SourceTextCopy(const std::filesystem::path& eml);

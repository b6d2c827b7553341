// What the program does with the outcome of the data folder's lock, wherever it takes it:
// one table of outcomes and places, so that a start, the window and a change of the data
// folder treat the same outcome alike.
//
// | outcome         | run start   | window start          | folder change | window's run  |
// |-----------------|-------------|-----------------------|---------------|---------------|
// | taken           | runs        | opens                 | changes       | runs          |
// | held by a run   | ends 3      | command-line box, 0   | refused, box  | refused       |
// | held by window  | ends 3      | "already running", 0  | refused, box  | refused       |
// | unreachable     | ends 4      | opens without it      | refused, box  | refused       |
// | unusable file   | ends 4      | opens without it, box | refused, box  | refused       |
//
// A window that opened without the lock takes it before its first run; a refused run is
// said in the log (and in a box when the user asked for it).
#pragma once

#include <optional>
#include <string>

#include "core/desktop/data_folder_lock.h"

class CAppState;
class MessageBoxPort;

enum class DataFolderUse { RunStart, WindowStart, FolderChange, WindowRun };

struct DataFolderHold {
    bool go = false;                     // the caller goes on (with `lock` when it was taken)
    std::optional<DataFolderLock> lock;  // when taken
    std::optional<int> exitCode;         // a start that ends
};

// Takes the lock of `folder` (ends with "/") for `use` and says what the table asks: on
// standard error and in the log for a run start, in `boxes` (when given) for the window.
// A lock file narrowed, or used open to others on a file system that keeps no modes, is
// said in the log.
DataFolderHold HoldDataFolder(CAppState& state, const std::u16string& folder, DataFolderUse use,
                              MessageBoxPort* boxes);

// The line that says why the lock cannot be had (unreachable, unusable), in the language of
// the UI texts.
std::u16string DataFolderLockProblem(const DataFolderLock::Result& result);

// What a start that meets another run or the main window says, on standard error and in
// the log, in the language of the UI texts (English before one is loaded).
std::string InstanceActiveError();
std::u16string InstanceActiveLog();

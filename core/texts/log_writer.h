// The program's log: one time-stamped line per call into the day's log file
// (UTF-16LE with BOM, CR LF) and, in the window, into the log list.
#pragma once

#include <string>

class CAppState;

// Control characters in `text` (CR, LF, tabs and the like) become blanks, so one call
// writes exactly one line. With `fileOnly` the line goes to the file only.
void WriteLog(CAppState& state, const std::u16string& text, bool fileOnly = false);

// Folds line breaks, tabs and runs of blanks of a driver message into single blanks.
std::u16string NormalizeSpaces(std::u16string text);

// A balloon at the tray icon, when there is one and notifications are on.
void ShowTrayBalloon(CAppState& state, const std::u16string& text, const std::u16string& title);

// What the program keeps in its settings and data folders is its owner's only: folders
// 0700, files 0600. A start tightens what an older version (or a wide umask) left open.
#pragma once

#include <string>
#include <vector>

// Walks each path (a file or a folder tree; links are neither followed nor changed, entries
// of other users are left alone) and removes group and other access from every entry that
// has it. Returns how many entries were changed.
int TightenPrivateFiles(const std::vector<std::u16string>& paths);

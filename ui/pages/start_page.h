// The start and settings page: version, settings of config.ini, folders, driver state.
#pragma once

#include <string>

struct PageContext;

// The filled page (no current connection is changed).
std::u16string BuildStartPage(const PageContext& pages);
// Builds and shows it; the current connection becomes -1.
void ShowStartPage(const PageContext& pages);

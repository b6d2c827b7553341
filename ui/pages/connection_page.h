// The page of one connection: each of its settings with the link that edits it, its
// field definitions and its attachment slots.
#pragma once

#include <string>

struct PageContext;

// Fills the placeholders that come from the connection's row; leaves the page as it is
// when the row cannot be read.
void FillConnectionPage(const PageContext& pages, std::u16string& page, int id);
std::u16string BuildConnectionPage(const PageContext& pages, int id);
// Builds and shows it; `id` becomes the current connection.
void ShowConnectionPage(const PageContext& pages, int id);

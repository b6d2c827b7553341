// The page of one connection: each of its settings with the link that edits it, its
// field definitions and its attachment slots.
#pragma once

#include <string>

#include "ui/pages/page_template.h"

struct PageContext;

// Adds the values of the placeholders that come from the connection's row and, for a
// connection without message history, removes the reset link from `page`. Without a
// readable row the values are empty. False when the row could not be read.
bool FillConnectionPage(const PageContext& pages, std::u16string& page, int id,
                        Placeholders& values);
std::u16string BuildConnectionPage(const PageContext& pages, int id);
// Builds and shows it; `id` becomes the current connection.
void ShowConnectionPage(const PageContext& pages, int id);

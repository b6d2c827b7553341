// Background work of a page command that ends by showing a page or opening a dialog (a
// connection's field list read from its target, which may take as long as the target).
#pragma once

#include <functional>

struct LinkContext;

// Runs `work` in the background, then `then` on the UI thread. One at a time: a command
// meanwhile does nothing. `then` is dropped when another page was written meanwhile, so
// that nothing appears over a page the user has gone to. Until the work ends the page
// shows a busy cursor.
void RunPageWork(LinkContext& ctx, std::function<void()> work, std::function<void()> then);

/*
 * Runs one background job of a page command at a time, guarded by state.pageWorkRunning, and shows
 * the busy cursor until the job ends. The pagesWritten count taken at the start lets the
 * completion drop then when another page has been written meanwhile.
 */
#include "ui/commands/page_work.h"

#include "core/state/app_state.h"
#include "ui/dispatcher/link_dispatcher.h"
#include "ui/dispatcher/window_commands.h"

void RunPageWork(LinkContext& ctx, std::function<void()> work, std::function<void()> then) {
    CAppState& state = ctx.pages.state;
    if (state.pageWorkRunning) {
        return;
    }
    state.pageWorkRunning = true;
    const unsigned page = state.pagesWritten;
    CAppState* s = &state;
    WindowCommands* window = &ctx.window;
    window->ShowPageBusy(true);
    const bool started =
        window->RunInBackground(std::move(work), [s, window, page, then = std::move(then)] {
            s->pageWorkRunning = false;
            window->ShowPageBusy(false);
            if (s->pagesWritten == page) {
                then();
            }
        });
    // When the work never started, the flag and the cursor are reset so that later commands are
    // not blocked for good.
    if (!started) {
        state.pageWorkRunning = false;
        window->ShowPageBusy(false);
    }
}

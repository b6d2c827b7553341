// Work that may wait on the network, kept off the UI thread.
#pragma once

#include <functional>

// Runs `work` on a short-lived thread, then `then` on the UI thread. The application
// waits for the thread before it quits.
void RunOffUiThread(std::function<void()> work, std::function<void()> then);

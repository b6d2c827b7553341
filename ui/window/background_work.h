// The main window's background work (a connection's field list read from its target, the
// version check): each piece on a thread of its own, joined as soon as its work has ended,
// and what follows it run on the UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class BackgroundWork {
  public:
    BackgroundWork();
    // Stops, joins the threads whose work has ended and lets the others run out alone.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `work` on a new thread, then `done` on the UI thread unless Stop() came first.
    // False when no thread could be started: nothing runs then.
    [[nodiscard]] bool Start(std::function<void()> work, std::function<void()> done);
    // What follows work that ends from now on is dropped.
    void Stop();
    // Pieces whose work has not ended yet.
    std::size_t Running() const;
    // Threads not joined yet: those running and those whose join is on its way.
    std::size_t Held() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

/*
 * Runs jobs on threads of their own. Start reserves an entry under a new id in Shared and then
 * starts the thread. The worker runs `work`, marks the entry ended and, unless Stop came first,
 * queues Finish to the application object. Finish joins the thread on the UI thread and then calls
 * `done`. The worker lambdas and queued calls hold Shared through a shared_ptr, so they stay valid
 * after the BackgroundWork is destroyed.
 */
#include "ui/window/background_work.h"

#include <QCoreApplication>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "ui/dialogs/dialog_support.h"

struct BackgroundWork::Shared {
    struct Piece {
        std::thread thread;
        bool ended = false;
    };

    // The mutex is mutable so that the const methods Running and Held can lock it.
    mutable std::mutex mutex;
    std::map<std::uint64_t, Piece> pieces;
    std::uint64_t next = 0;
    bool stopped = false;

    // On the UI thread, once the work of `id` has ended: its thread is joined, then `done`
    // follows unless the work was stopped meanwhile.
    void Finish(std::uint64_t id, const std::function<void()>& done) {
        std::thread thread;
        bool follow = false;
        {
            const std::lock_guard lock(mutex);
            const auto it = pieces.find(id);
            if (it == pieces.end()) {
                // The destructor may already have taken the entry, and then there is nothing left
                // to join.
                return;
            }
            thread = std::move(it->second.thread);
            pieces.erase(it);
            follow = !stopped;
        }
        if (thread.joinable()) {
            // The join happens outside the lock. The worker still holds the mutex while it queues
            // this call, so joining under the lock could wait forever.
            thread.join();
        }
        if (follow && done) {
            done();
        }
    }
};

BackgroundWork::BackgroundWork() : shared_(std::make_shared<Shared>()) {}

BackgroundWork::~BackgroundWork() {
    Stop();
    std::map<std::uint64_t, Shared::Piece> pieces;
    {
        const std::lock_guard lock(shared_->mutex);
        // The entries are taken out under the lock, so a worker that finishes now finds none. The
        // joins below run without the lock for the same reason as in Finish.
        pieces = std::move(shared_->pieces);
        shared_->pieces.clear();
    }
    for (auto& [id, piece] : pieces) {
        if (!piece.thread.joinable()) {
            continue;
        }
        if (piece.ended) {
            // An ended entry has already returned from `work`, so this join only waits for the
            // last lines of the worker lambda.
            piece.thread.join();
        } else {
            // Still waiting on a server: it ends on its own, and nothing follows it.
            piece.thread.detach();
        }
    }
}

bool BackgroundWork::Start(std::function<void()> work, std::function<void()> done) {
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        // Ids count up from 0 and are never reused.
        id = shared_->next++;
        // The entry exists before the thread starts, so the worker finds it even if `work` returns
        // before the thread object is stored below.
        shared_->pieces.emplace(id, Shared::Piece{});
    }
    std::thread thread;
    try {
        thread = NewWorkerThread(
            [shared = shared_, id, work = std::move(work), done = std::move(done)]() mutable {
                work();
                const std::lock_guard lock(shared->mutex);
                const auto it = shared->pieces.find(id);
                if (it != shared->pieces.end()) {
                    it->second.ended = true;
                }
                if (!shared->stopped) {
                    // The call is queued to qApp, so Finish runs on the thread that owns the
                    // application object.
                    QMetaObject::invokeMethod(
                        qApp, [shared, id, done = std::move(done)] { shared->Finish(id, done); },
                        Qt::QueuedConnection);
                }
            });
    } catch (const std::system_error&) {
        // No thread started, so the reserved entry is removed and neither `work` nor `done` ever
        // runs.
        const std::lock_guard lock(shared_->mutex);
        shared_->pieces.erase(id);
        return false;
    }
    const std::lock_guard lock(shared_->mutex);
    // Until this line the entry holds an empty thread, which Finish and the destructor skip as not
    // joinable.
    shared_->pieces[id].thread = std::move(thread);
    return true;
}

void BackgroundWork::Stop() {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
}

std::size_t BackgroundWork::Running() const {
    const std::lock_guard lock(shared_->mutex);
    std::size_t n = 0;
    for (const auto& [id, piece] : shared_->pieces) {
        // Ended pieces that are still waiting for their join are not counted here. They are
        // counted by Held.
        n += piece.ended ? 0 : 1;
    }
    return n;
}

std::size_t BackgroundWork::Held() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->pieces.size();
}

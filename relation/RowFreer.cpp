// One freer thread per process, started with the first hand-off, with a
// queue of loads to release. The thread is detached and its state never
// destroyed: rows handed during static destruction or at exit are simply
// released or left to the ending process, never touched after being freed.
#include "RowFreer.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "PageMemory.h"

namespace vornic::RowFreer {

namespace {

// How long the freer waits without work before it trims PageMemory.
constexpr std::chrono::seconds kIdleBeforeTrim{2};

struct Load {
    void* load;
    Release release;
};

void releaseRows(void* rows) noexcept { delete static_cast<std::vector<TupleRef>*>(rows); }

struct Freer {
    std::mutex lock;
    std::condition_variable wake;     // work arrived
    std::condition_variable drained;  // the queue ran empty with nothing in hand
    std::deque<Load> queue;
    bool busy = false;  // the thread holds a load it is releasing
    std::atomic<pid_t> owner{0};  // the process the thread runs in; 0: none runs

    void run() {
        PageMemory::KeepNothingOnThisThread();
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            // Memory kept for reuse (PageMemory) that nothing has asked for
            // while the freer had no work goes back to the system: the run
            // that would have used it has most likely ended.
            while (queue.empty() && PageMemory::Kept() != 0) {
                if (wake.wait_for(guard, kIdleBeforeTrim, [this] { return !queue.empty(); })) break;
                guard.unlock();
                PageMemory::Trim();
                guard.lock();
            }
            wake.wait(guard, [this] { return !queue.empty(); });
            const Load next = queue.front();
            queue.pop_front();
            busy = true;
            guard.unlock();
            next.release(next.load);
            guard.lock();
            busy = false;
            if (queue.empty()) drained.notify_all();
        }
    }
};

Freer& freer() {
    static Freer* f = new Freer;  // never destroyed: see the file comment
    return *f;
}

}  // namespace

void Hand(std::vector<TupleRef>&& rows) noexcept {
    if (rows.empty()) return;
    std::vector<TupleRef>* load = nullptr;
    try {
        load = new std::vector<TupleRef>(std::move(rows));
    } catch (const std::exception&) {
        std::vector<TupleRef>().swap(rows);  // no room to hand them: released here
        return;
    }
    rows = {};
    Hand(load, &releaseRows);
}

void Hand(void* load, Release release) noexcept {
    Freer& f = freer();
    const pid_t self = ::getpid();
    const pid_t owner = f.owner.load();
    if (owner != 0 && owner != self) {
        // A forked child: the thread stayed with the parent, and the lock
        // may have been copied held. The child releases its rows itself.
        release(load);
        return;
    }
    try {
        const std::lock_guard<std::mutex> guard(f.lock);
        if (f.owner.load() == 0) {
            std::thread(&Freer::run, &f).detach();
            f.owner.store(self);
        }
        f.queue.push_back(Load{load, release});
        f.wake.notify_one();
    } catch (const std::exception&) {
        // No thread or no room in the queue: released here after all.
        release(load);
    }
}

void Drain() noexcept {
    Freer& f = freer();
    if (f.owner.load() != ::getpid()) return;
    std::unique_lock<std::mutex> guard(f.lock);
    f.drained.wait(guard, [&f] { return f.queue.empty() && !f.busy; });
}

}  // namespace vornic::RowFreer

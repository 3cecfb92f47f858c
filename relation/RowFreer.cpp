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

struct Load {
    void* load;
    Release release;
};

void releaseRows(void* rows) noexcept { delete static_cast<std::vector<TupleRef>*>(rows); }

// Texts below this are given back where they go: it costs less than the hand-off.
constexpr size_t kMinTextToHand = size_t{4} << 20;

struct Freer {
    std::mutex lock;
    std::condition_variable wake;     // work arrived
    std::condition_variable drained;  // the queue ran empty with nothing in hand
    std::deque<Load> queue;
    bool busy = false;  // the thread holds a load it is releasing
    bool trimAsked = false;  // PageMemory keeps memory: trim once idle
    // How long the freer waits without work before it trims.
    std::chrono::milliseconds idleBeforeTrim{2000};
    std::atomic<pid_t> owner{0};  // the process the thread runs in; 0: none runs

    void run() {
        PageMemory::KeepNothingOnThisThread();
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return !queue.empty() || trimAsked; });
            if (queue.empty()) {
                const std::chrono::milliseconds idle = idleBeforeTrim;
                if (!wake.wait_for(guard, idle, [&] { return !queue.empty() || idleBeforeTrim != idle; })) {
                    trimAsked = false;
                    guard.unlock();
                    PageMemory::Trim();
                    guard.lock();
                }
                continue;
            }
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

// Starts the thread on the first call in this process. False in a forked
// child of the process that runs it: the thread stayed with the parent,
// and the lock may have been copied held.
bool startedHere(Freer& f, pid_t self) {
    const pid_t owner = f.owner.load();
    if (owner != 0) return owner == self;
    std::thread(&Freer::run, &f).detach();
    f.owner.store(self);
    return true;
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
        // A forked child: the child releases its rows itself.
        release(load);
        return;
    }
    try {
        const std::lock_guard<std::mutex> guard(f.lock);
        startedHere(f, self);
        f.queue.push_back(Load{load, release});
        f.wake.notify_one();
    } catch (const std::exception&) {
        // No thread or no room in the queue: released here after all.
        release(load);
    }
}

void TrimSoon() noexcept {
    Freer& f = freer();
    const pid_t self = ::getpid();
    const pid_t owner = f.owner.load();
    if (owner != 0 && owner != self) return;  // a forked child: kept until it ends
    try {
        const std::lock_guard<std::mutex> guard(f.lock);
        startedHere(f, self);
        f.trimAsked = true;
        f.wake.notify_one();
    } catch (const std::exception&) {
        // No thread: the memory stays kept (within PageMemory's bound).
    }
}

void SetIdleBeforeTrim(std::chrono::milliseconds idle) noexcept {
    Freer& f = freer();
    {
        const std::lock_guard<std::mutex> guard(f.lock);
        f.idleBeforeTrim = idle;
    }
    f.wake.notify_all();
}

void Drain() noexcept {
    Freer& f = freer();
    if (f.owner.load() != ::getpid()) return;
    std::unique_lock<std::mutex> guard(f.lock);
    f.drained.wait(guard, [&f] { return f.queue.empty() && !f.busy; });
}

TextGuard::~TextGuard() {
    if (text_ == nullptr || text_->capacity() < kMinTextToHand) return;
    HandValue(std::move(*text_));
}

}  // namespace vornic::RowFreer

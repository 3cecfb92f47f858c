// The player thread of the melodies: a queue, one note player for the
// thread's life, pauses that end early when the player shuts down.
#include "app/services/MelodyPlayer.h"

#include <chrono>
#include <exception>
#include <utility>

#include "editor/support/EditorGlobals.h"

namespace vornic::app {

// The real pauses: a wait on the player's condition, so that shutting the
// player down does not wait out a long melody.
class MelodyPlayer::ThreadSleeper final : public Sleeper {
public:
    explicit ThreadSleeper(MelodyPlayer& owner) : owner_(owner) {}
    void sleepMs(int ms) override {
        std::unique_lock lock(owner_.mutex_);
        owner_.wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return owner_.stopping_; });
    }

private:
    MelodyPlayer& owner_;
};

MelodyPlayer::MelodyPlayer(PlayerFactory factory, Sleeper* sleeper)
    : factory_(std::move(factory)), sleeper_(sleeper), thread_([this] { loop(); }) {}

MelodyPlayer::~MelodyPlayer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void MelodyPlayer::enqueue(std::string melody, const void* owner) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back({std::move(melody), owner});
    }
    wake_.notify_all();
}

void MelodyPlayer::dropPending(const void* owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [owner](const Pending& p) { return p.owner == owner; });
    if (queue_.empty() && !playing_) idle_.notify_all();
}

void MelodyPlayer::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return (queue_.empty() && !playing_) || stopping_; });
}

void MelodyPlayer::loop() {
    ThreadSleeper threadSleeper(*this);
    Sleeper& sleeper = sleeper_ ? *sleeper_ : threadSleeper;
    // A silent player stands in when none could be made: melodies still
    // take their time, so their order and pacing stay the same.
    struct Silent final : NotePlayer {
        void setInstrument(int) override {}
        void play(int, int) override {}
    } silent;
    std::unique_ptr<NotePlayer> player;
    try {
        player = factory_ ? factory_() : nullptr;
    } catch (const std::exception&) {
        editor::EditorGlobals::handleUncaughtException(std::current_exception());
    }
    NotePlayer& notes = player ? *player : silent;
    while (true) {
        Pending next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) break;
            next = std::move(queue_.front());
            queue_.pop_front();
            playing_ = true;
        }
        PlayMelody(next.melody, notes, sleeper);
        {
            std::lock_guard lock(mutex_);
            playing_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    playing_ = false;
    idle_.notify_all();
}

}  // namespace vornic::app

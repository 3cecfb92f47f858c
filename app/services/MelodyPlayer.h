// MelodyPlayer: plays melody texts in order on a thread of its own, so a
// melody never holds up the main thread (a script that beeps in a loop
// would otherwise freeze every window). The note player is made once, on
// that thread, by a factory (loading a sound font takes a while). Each
// melody carries an owner (a window) whose pending melodies can be dropped,
// e.g. when its run is stopped.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/services/Melody.h"

namespace vornic::app {

class MelodyPlayer {
public:
    using PlayerFactory = std::function<std::unique_ptr<NotePlayer>()>;

    // factory makes the note player on the player thread (once, before the
    // first melody); a null result plays silently. sleeper, when given,
    // replaces the real pauses (tests pass a recording clock).
    explicit MelodyPlayer(PlayerFactory factory, Sleeper* sleeper = nullptr);
    // Drops what is pending, cuts the playing melody short at its next
    // pause (its notes are still silenced) and joins the thread.
    ~MelodyPlayer();

    MelodyPlayer(const MelodyPlayer&) = delete;
    MelodyPlayer& operator=(const MelodyPlayer&) = delete;

    // Queues melody behind those already queued. Any thread.
    void enqueue(std::string melody, const void* owner = nullptr);
    // Drops the queued melodies of owner; one already playing plays out.
    void dropPending(const void* owner);
    // Waits until nothing is queued or playing (tests, shutdown of a window).
    void waitIdle();

private:
    struct Pending {
        std::string melody;
        const void* owner;
    };
    class ThreadSleeper;

    void loop();

    PlayerFactory factory_;
    Sleeper* sleeper_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Pending> queue_;
    bool playing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vornic::app

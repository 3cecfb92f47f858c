// How soon a melody sounds: the time from App.Beep2's hand-over of a "C"
// to the player thread until its first note reaches FluidSynth, for a "C"
// after the first (the sound font is loaded once, by the first). A timed
// harness, run by hand: ./build/bench/app_melody_bench
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "app/services/FluidNotePlayer.h"
#include "app/services/MelodyPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The real note player, noting when each note arrives.
class TimedNotes final : public vornic::app::NotePlayer {
public:
    TimedNotes(std::mutex& m, std::condition_variable& cv, Clock::time_point& firstNote, bool& noted)
        : m_(m), cv_(cv), firstNote_(firstNote), noted_(noted) {}
    void setInstrument(int i) override { real_.setInstrument(i); }
    void play(int note, int velocity) override {
        real_.play(note, velocity);
        if (velocity == 0) return;
        std::lock_guard lock(m_);
        if (!noted_) {
            firstNote_ = Clock::now();
            noted_ = true;
            cv_.notify_all();
        }
    }

private:
    vornic::app::FluidNotePlayer real_;
    std::mutex& m_;
    std::condition_variable& cv_;
    Clock::time_point& firstNote_;
    bool& noted_;
};

}  // namespace

int main() {
    std::mutex m;
    std::condition_variable cv;
    Clock::time_point firstNote;
    bool noted = false;
    vornic::app::MelodyPlayer player([&] { return std::make_unique<TimedNotes>(m, cv, firstNote, noted); });
    // The first "C" loads the sound font.
    auto loadStart = Clock::now();
    player.enqueue("C");
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return noted; });
    }
    const double loadMs = std::chrono::duration<double, std::milli>(firstNote - loadStart).count();
    player.waitIdle();
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        {
            std::lock_guard lock(m);
            noted = false;
        }
        auto start = Clock::now();
        player.enqueue("C");
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return noted; });
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(firstNote - start).count());
        player.waitIdle();
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("first C (sound font loaded): %.1f ms\n", loadMs);
    std::printf("later C, hand-over to first note over %zu: median %.3f ms, max %.3f ms (goal: under 5 ms)\n",
                latencies.size(), latencies[latencies.size() / 2], latencies.back());
    return latencies.back() < 5.0 ? 0 : 1;
}

// Melody texts: which notes start and end when, on a virtual clock; the
// player thread's order and dropping; FluidSynth rendering a note without
// an audio device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "../../base/HangCeiling.h"
#include "AppTestSupport.h"
#include "app/services/FluidNotePlayer.h"
#include "app/services/Melody.h"
#include "app/services/MelodyPlayer.h"

namespace vornic::app::testing {
namespace {

struct MelodyCase {
    const char* melody;
    std::vector<NoteEvent> events;  // (virtual ms, note, velocity)
    int64_t length;                 // ms
};

class MelodyTable : public ::testing::TestWithParam<MelodyCase> {};

TEST_P(MelodyTable, NotesStartAndEndOnTime) {
    VirtualClock clock;
    std::mutex mutex;
    std::vector<NoteEvent> events;
    RecordingNotes notes(clock, events, mutex);
    PlayMelody(GetParam().melody, notes, clock);
    EXPECT_EQ(events, GetParam().events);
    EXPECT_EQ(clock.time(), GetParam().length);
    EXPECT_EQ(notes.lastInstrument, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Melodies, MelodyTable,
    ::testing::Values(
        MelodyCase{"C", {{0, 60, 50}, {250, 60, 0}}, 250},
        MelodyCase{"C E G", {{0, 60, 50}, {0, 64, 50}, {0, 67, 50}, {250, 60, 0}, {250, 64, 0}, {250, 67, 0}}, 250},
        MelodyCase{"C , E , G",
                   {{0, 60, 50}, {500, 60, 0}, {500, 64, 50}, {1000, 64, 0}, {1000, 67, 50}, {1250, 67, 0}},
                   1250},
        MelodyCase{"C + E", {{0, 60, 50}, {500, 64, 50}, {750, 60, 0}, {750, 64, 0}}, 750},
        MelodyCase{"B H C2 D2 X", {{0, 70, 50}, {0, 71, 50}, {0, 84, 50}, {250, 70, 0}, {250, 71, 0}, {250, 84, 0}}, 250},
        MelodyCase{"C  E", {{0, 60, 50}, {0, 64, 50}, {250, 60, 0}, {250, 64, 0}}, 250},
        // A note played again while it sounds is started again and ended once.
        MelodyCase{"C C", {{0, 60, 50}, {0, 60, 50}, {250, 60, 0}}, 250},
        MelodyCase{",", {}, 750}, MelodyCase{"", {}, 250},
        // Tabs separate nothing; names compare exactly.
        MelodyCase{"C\tE c", {}, 250}));

TEST(NoteNumber, TableHoldsTwentyFiveNamesFromMiddleC) {
    const char* names[] = {"C",  "CIS",  "D",  "DIS",  "E",  "F",  "FIS",  "G",  "GIS",  "A",  "B",  "H", "C1",
                           "CIS1", "D1", "DIS1", "E1", "F1", "FIS1", "G1", "GIS1", "A1", "B1", "H1", "C2"};
    for (int p = 0; p < 25; ++p) EXPECT_EQ(NoteNumber(names[p]), 60 + p) << names[p];
    for (const char* other : {"", "D2", "c", "CIS2", "H2", " C"}) EXPECT_EQ(NoteNumber(other), -1) << other;
}

// The player thread plays melodies in the order given, and a dropped
// owner's queued melodies never sound.
TEST(MelodyPlayer, PlaysInOrderAndDropsAnOwnersPendingMelodies) {
    VirtualClock clock;
    std::mutex mutex;
    std::vector<NoteEvent> events;
    std::mutex gate;
    gate.lock();  // holds the first melody's note until the queue is built
    struct GatedNotes final : NotePlayer {
        RecordingNotes inner;
        std::mutex& gate;
        bool first = true;
        GatedNotes(VirtualClock& c, std::vector<NoteEvent>& e, std::mutex& m, std::mutex& g) : inner(c, e, m), gate(g) {}
        void setInstrument(int i) override { inner.setInstrument(i); }
        void play(int note, int velocity) override {
            if (first) {
                first = false;
                std::lock_guard wait(gate);
            }
            inner.play(note, velocity);
        }
    };
    MelodyPlayer player([&]() -> std::unique_ptr<NotePlayer> {
        return std::make_unique<GatedNotes>(clock, events, mutex, gate);
    }, &clock);
    int ownerA = 0, ownerB = 0;
    player.enqueue("C", &ownerA);
    player.enqueue("D", &ownerB);
    player.enqueue("E", &ownerA);
    player.enqueue("F", &ownerB);
    player.dropPending(&ownerB);
    gate.unlock();
    player.waitIdle();
    std::vector<int> started;
    for (const NoteEvent& e : events) {
        if (e.velocity > 0) started.push_back(e.note);
    }
    EXPECT_EQ(started, (std::vector<int>{60, 64}));
}

TEST(MelodyPlayer, ShutsDownDuringALongMelodyWithItsNotesSilenced) {
    // Real pauses: five hours of melody, which the destructor must not wait
    // out. It runs off this thread, so a destructor that did wait fails the
    // test instead of stalling it; hence the state shared with that thread.
    struct Shared {
        std::mutex mutex;
        std::vector<NoteEvent> events;
        VirtualClock stamps;
        std::unique_ptr<MelodyPlayer> player;
    };
    auto shared = std::make_shared<Shared>();
    Shared& s = *shared;
    s.player = std::make_unique<MelodyPlayer>([&s]() -> std::unique_ptr<NotePlayer> {
        return std::make_unique<RecordingNotes>(s.stamps, s.events, s.mutex);
    });
    std::string longMelody = "C";
    for (int i = 0; i < 36000; ++i) longMelody += " +";
    s.player->enqueue(longMelody);
    ASSERT_TRUE(testsupport::pollUntil([&s] {
        std::lock_guard lock(s.mutex);
        return !s.events.empty();
    })) << "the melody began";
    EXPECT_TRUE(testsupport::returnsInTime([shared] { shared->player.reset(); }))
        << "shutting down waited for the melody to end";
    std::lock_guard lock(s.mutex);
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events.front(), (NoteEvent{0, 60, 50}));
    EXPECT_EQ(s.events.back().note, 60);
    EXPECT_EQ(s.events.back().velocity, 0);
}

// FluidSynth with the General MIDI font and no audio driver: a "C" renders
// sound into the buffer.
TEST(FluidNotePlayer, RendersAMiddleCWithoutAnAudioDevice) {
    FluidNotePlayer player({}, /*withAudio=*/false);
    ASSERT_TRUE(player.hasSoundFont()) << "no General MIDI sound font (fluid-soundfont-gm)";
    EXPECT_FALSE(player.hasAudio());
    std::vector<float> silence(2 * 4410);
    player.renderFloat(silence.data(), 4410);
    double quiet = 0;
    for (float s : silence) quiet = std::max(quiet, std::fabs(static_cast<double>(s)));
    EXPECT_LT(quiet, 1e-4);
    player.setInstrument(1);
    player.play(60, 50);
    std::vector<float> buffer(2 * 4410);  // 100 ms at 44.1 kHz
    player.renderFloat(buffer.data(), 4410);
    double peak = 0;
    for (float s : buffer) peak = std::max(peak, std::fabs(static_cast<double>(s)));
    EXPECT_GT(peak, 0.01);
    player.play(60, 0);
}

}  // namespace
}  // namespace vornic::app::testing

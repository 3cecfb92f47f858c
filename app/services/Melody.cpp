// The melody walk of App.Beep2: the 25-name note table and the token loop.
#include "app/services/Melody.h"

#include <array>
#include <cstddef>

namespace vornic::app {
namespace {

// In table order; the note of the entry at position p is 60 + p.
constexpr std::array<std::string_view, 25> kNoteNames = {
    "C", "CIS", "D", "DIS", "E", "F", "FIS", "G", "GIS", "A", "B", "H",
    "C1", "CIS1", "D1", "DIS1", "E1", "F1", "FIS1", "G1", "GIS1", "A1", "B1", "H1", "C2"};
constexpr int kFirstNote = 60;
constexpr int kVelocity = 50;
constexpr int kPauseMs = 500;
constexpr int kTailMs = 250;

// Ends every marked note, in table order, and clears its mark.
void silence(std::array<bool, kNoteNames.size()>& sounding, NotePlayer& player) {
    for (size_t p = 0; p < sounding.size(); ++p) {
        if (sounding[p]) {
            player.play(kFirstNote + static_cast<int>(p), 0);
            sounding[p] = false;
        }
    }
}

}  // namespace

int NoteNumber(std::string_view token) {
    for (size_t p = 0; p < kNoteNames.size(); ++p) {
        if (kNoteNames[p] == token) return kFirstNote + static_cast<int>(p);
    }
    return -1;
}

void PlayMelody(std::string_view melody, NotePlayer& player, Sleeper& sleeper) {
    player.setInstrument(1);
    std::array<bool, kNoteNames.size()> sounding{};
    // Every blank separates, so blanks in a row or at an end give empty
    // tokens, which are skipped like any unknown token.
    size_t start = 0;
    while (true) {
        size_t end = melody.find(' ', start);
        std::string_view token = melody.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (token == ",") {
            sleeper.sleepMs(kPauseMs);
            silence(sounding, player);
        } else if (token == "+") {
            sleeper.sleepMs(kPauseMs);
        } else if (int note = NoteNumber(token); note >= 0) {
            player.play(note, kVelocity);
            sounding[static_cast<size_t>(note - kFirstNote)] = true;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    sleeper.sleepMs(kTailMs);
    silence(sounding, player);
}

}  // namespace vornic::app

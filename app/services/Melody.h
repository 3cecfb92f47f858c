// Melody texts: the note table and the one walk over a melody's tokens that
// starts, sustains and silences notes on a note player. Plain C++: the
// player thread (MelodyPlayer) and the tests drive it through two seams.
#pragma once

#include <string_view>

namespace vornic::app {

// What a melody needs of a note player.
class NotePlayer {
public:
    virtual ~NotePlayer() = default;
    // Selects the instrument, numbered from 1 as General MIDI numbers them.
    virtual void setInstrument(int instrument) = 0;
    // Starts note (a MIDI note number) at velocity; velocity 0 ends it.
    virtual void play(int note, int velocity) = 0;
};

// What a melody needs of time: a pause of ms milliseconds.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepMs(int ms) = 0;
};

// The MIDI note number of a note name ("C" 60 … "C2" 84, German names:
// "B" is B flat, "H" B natural), or -1 for any other token. Names compare
// byte-wise, case-sensitive, as every text of the system does.
int NoteNumber(std::string_view token);

// Plays melody on player: tokens between single blanks; a note name starts
// its note (velocity 50, no time passes, so notes in a row form a chord),
// "+" waits 500 ms, "," waits 500 ms and then silences what sounds, any
// other token is skipped; after the last token 250 ms, then every sounding
// note ends. The instrument is set to 1 (acoustic grand piano) first.
void PlayMelody(std::string_view melody, NotePlayer& player, Sleeper& sleeper);

}  // namespace vornic::app

// FluidNotePlayer: the note player over FluidSynth and a General MIDI sound
// font. One synthesiser serves the whole process (loading the font takes
// long); an audio driver plays it where the machine has an audio device,
// and without one the notes go nowhere, silently.
#pragma once

#include <memory>
#include <string>

#include "app/services/Melody.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace vornic::app {

class FluidNotePlayer final : public NotePlayer {
public:
    // A synthesiser with the General MIDI font at soundFont (empty: the
    // first font found among the system's usual places). withAudio false
    // makes no audio driver: the synthesiser is then only rendered by hand
    // (renderFloat), as the tests do.
    explicit FluidNotePlayer(const std::string& soundFont = {}, bool withAudio = true);
    ~FluidNotePlayer() override;

    void setInstrument(int instrument) override;
    void play(int note, int velocity) override;

    bool hasSoundFont() const { return fontId_ >= 0; }
    bool hasAudio() const { return driver_ != nullptr; }
    // Renders frames of stereo samples (left and right interleaved).
    void renderFloat(float* interleaved, int frames);

    // The first General MIDI sound font found in the system's usual places,
    // or the empty text.
    static std::string findSoundFont();

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    int fontId_ = -1;
};

}  // namespace vornic::app

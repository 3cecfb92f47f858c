// FluidSynth behind the NotePlayer seam; every driver failure means silence.
#include "app/services/FluidNotePlayer.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <sys/stat.h>

#include <cstdio>

namespace vornic::app {
namespace {

// FluidSynth reports a missing audio device as an error on standard error;
// for us that is the ordinary silent case, so only panics are written.
void quietLog(int level, const char* message, void*) {
    if (level == FLUID_PANIC) fprintf(stderr, "fluidsynth: %s\n", message);
}

// ALSA writes its own lines when it finds no sound card; that is the
// silent case too.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string FluidNotePlayer::findSoundFont() {
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                             "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf3/default-GM.sf3"}) {
        if (fileExists(path)) return path;
    }
    return {};
}

FluidNotePlayer::FluidNotePlayer(const std::string& soundFont, bool withAudio) {
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, quietLog, nullptr);
    settings_ = new_fluid_settings();
    if (!settings_) return;
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return;
    std::string font = soundFont.empty() ? findSoundFont() : soundFont;
    if (!font.empty()) fontId_ = fluid_synth_sfload(synth_, font.c_str(), 1);
    if (fontId_ == FLUID_FAILED) fontId_ = -1;
    // Every driver returns NULL on a machine without sound: then the notes
    // reach the synthesiser and nothing plays them.
    snd_lib_error_set_handler(quietAlsa);
    if (withAudio && fontId_ >= 0) driver_ = new_fluid_audio_driver(settings_, synth_);
}

FluidNotePlayer::~FluidNotePlayer() {
    if (driver_) delete_fluid_audio_driver(driver_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

void FluidNotePlayer::setInstrument(int instrument) {
    // General MIDI numbers instruments from 1, MIDI programs from 0.
    if (synth_) fluid_synth_program_change(synth_, 0, instrument - 1);
}

void FluidNotePlayer::play(int note, int velocity) {
    if (!synth_) return;
    if (velocity > 0) {
        fluid_synth_noteon(synth_, 0, note, velocity);
    } else {
        fluid_synth_noteoff(synth_, 0, note);
    }
}

void FluidNotePlayer::renderFloat(float* interleaved, int frames) {
    if (synth_) fluid_synth_write_float(synth_, frames, interleaved, 0, 2, interleaved, 1, 2);
}

}  // namespace vornic::app

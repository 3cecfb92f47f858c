// AppServices: what a window asks of the application: its dialogs, the
// alert, the browser, the melodies, and the last-resort dialog for an
// exception it caught. The application object implements it and registers
// itself here for its lifetime, so that the windows (which sit below the
// application object and may not know it) reach the one set of services
// the program runs with. A registry rather than a constructor argument:
// a window is made by the application object, by the open roads and by
// tests alike, and all of them mean the application's one set.
#pragma once

#include <exception>
#include <string>

#include "app/services/MelodyPlayer.h"
#include "app/services/Services.h"

namespace vornic::app {

class AppServices {
public:
    // The registered services, or nullptr before the application object
    // exists and after it is gone.
    static AppServices* current();

    virtual Dialogs& dialogs() = 0;
    virtual DocumentDialogs& documentDialogs() = 0;
    virtual AlertSound& alert() = 0;
    virtual UrlOpener& urlOpener() = 0;
    virtual MelodyPlayer& melodies() = 0;

    // Plays a melody on the player thread, after those queued before it;
    // owner (a window) can drop its pending melodies.
    virtual void Beep2(const std::string& melody, const void* owner = nullptr) = 0;
    virtual void dropMelodies(const void* owner) = 0;

    // The last-resort dialog for a caught exception; callable from any
    // thread (a worker's exception is handed to the main thread).
    virtual void handleException(std::exception_ptr error) = 0;

protected:
    AppServices() = default;
    ~AppServices() = default;
    // The application object registers itself (nullptr: it is going).
    static void setCurrent(AppServices* services);
};

}  // namespace vornic::app

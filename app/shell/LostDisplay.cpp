// The end at a lost X display (see LostDisplay.h). The toolkit's own
// connection ends the program on the main thread with exit(1) when it
// breaks; the drawing threads reach the display through the X library,
// whose handler calls exit(1) on their own thread. Two exits at once, or
// one on a thread while the main thread still draws, destroy the process's
// objects under the threads that use them, and the libraries' own
// finalizers unload the GL driver under the web engine's drawing threads.
// So an exit while the application object still lives (the toolkit's, from
// inside its event loop: the program's own end comes after the object's)
// ends the process at once with that status, and on a thread other than
// the main one the library's handler does so too.
#include "app/shell/LostDisplay.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vornic::app {

namespace {

// The X library's handler type, with its display left opaque: the
// library is looked up, not linked, since the program runs without it too.
using IOErrorHandler = int (*)(void*);

std::atomic<IOErrorHandler> gLibraryHandler{nullptr};
pthread_t gMainThread;

int endAtALostDisplay(void* display) {
    if (!pthread_equal(pthread_self(), gMainThread)) ::_exit(1);
    // On the main thread: the library's own end (its message, then exit(1)),
    // as the toolkit's is.
    if (const IOErrorHandler library = gLibraryHandler.load()) return library(display);
    ::_exit(1);
}

// At exit(): where the application object still lives, the toolkit ended
// the process from inside its loop (it does so only with status 1, at a
// lost display): the process ends here, before the finalizers, with what
// it wrote so far.
void endFromInsideTheLoop() {
    if (QCoreApplication::instance() == nullptr) return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace

void EndCleanlyWhenTheDisplayGoes() {
    std::atexit(endFromInsideTheLoop);
    using SetHandler = IOErrorHandler (*)(IOErrorHandler);
    const auto set = reinterpret_cast<SetHandler>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
    if (set == nullptr) return;
    gMainThread = pthread_self();
    gLibraryHandler.store(set(endAtALostDisplay));
}

}  // namespace vornic::app

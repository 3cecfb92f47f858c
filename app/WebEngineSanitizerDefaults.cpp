// Sanitizer defaults for the programs that start the system's web engine:
// the tests that do, and in a sanitizer build the program vornic itself.
//
// The engine's own library deletes one of its objects through a base of the
// wrong size and keeps allocations of its threads (and of the device monitor
// and font cache it starts) until the process ends. None of that is ours, and
// none of it can be mended here, so the sanitizer is told to pass over exactly
// those libraries; a fault in our own code is still reported. Options given
// in ASAN_OPTIONS or LSAN_OPTIONS at run time are added to these.
//
// Two more come from the desktop's libraries, not from us:
// - With no session bus named in the environment, Qt's D-Bus connection (the
//   window's menu bar asks for it) has libdbus try to start one, and libdbus
//   drops the buffer it read the failed attempt into.
// - The GL driver that draws the window (Mesa's *_dri.so) is unloaded as the
//   display closes, before the leak check at exit, and leaves behind the
//   blocks that only its own data pointed to; the report then names a module
//   that is gone. A sanitized program keeps the driver loaded (dlclose
//   below), so that what it holds is still held at the check.
//
// And one from the sanitizer's runtime itself (gcc 12's): it keeps a record
// of each thread's blocks of dynamic thread-local storage, to scan them at
// the leak check, and takes a block that starts 16 bytes into a page for
// one that glibc mapped with a header of its own in front, which glibc has
// not done since it came to allocate the blocks with malloc. The header it
// reads is then the sanitizer's own chunk header, and the check scans from
// the block's allocation-stack id for some 100 GB, and ends the process
// with status 1 ("Tracer caught signal 11"). The GL driver's LLVM, which
// the driver's loading brings in, has a 24-byte block that its first use
// on the main thread allocates; where that lands at the start of a page
// (now and then: where depends on what the process allocated before) every
// quit so ends. The record is left unmade (intercept_tls_get_addr=0). The
// leak check loses nothing by it: glibc's blocks are the sanitizer's own
// allocations, reached from glibc's table of them in the thread's static
// storage, which the check still scans, so what a library's thread-local
// holds is still held and a leak of ours is still reported.
#include <dlfcn.h>
#include <link.h>

#include <string_view>

extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0:intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libudev.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}

// Takes the place of the system's dlclose (the sanitizer's, which then
// closes): every library but a GL driver is closed as asked.
extern "C" int dlclose(void* handle) {
    link_map* library = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && library && library->l_name &&
        std::string_view(library->l_name).ends_with("_dri.so"))
        return 0;
    static const auto next = reinterpret_cast<int (*)(void*)>(::dlsym(RTLD_NEXT, "dlclose"));
    return next(handle);
}

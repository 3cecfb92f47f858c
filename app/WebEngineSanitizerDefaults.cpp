// Sanitizer defaults for the programs that start the system's web engine:
// the tests that do, and in a sanitizer build the program vornic itself.
//
// The engine's own library deletes one of its objects through a base of the
// wrong size and keeps allocations of its threads (and of the device monitor
// and font cache it starts) until the process ends. None of that is ours, and
// none of it can be mended here, so the sanitizer is told to pass over exactly
// those libraries; a fault in our own code is still reported. Options given
// in ASAN_OPTIONS or LSAN_OPTIONS at run time are added to these.

extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libudev.so\n"
           "leak:libfontconfig.so\n";
}

// What the throw hook (throwhook/ThrowHook.cpp) shares with the raise sites
// (RaiseSite.cpp). Declares nothing of the C++ runtime's own, on purpose:
// see ThrowHook.cpp.
#pragma once

#include <atomic>
#include <typeinfo>

namespace vornic::raise_site {

// Whether raises are recorded (RecordRaiseSites).
extern std::atomic<bool> gRecording;

// Keeps the raise site of a thrown std::exception; returns the destructor
// to hand the runtime: one that also frees the raise site, or destroy
// itself when the object is not a std::exception or no slot is free.
// hookEntry is the hook's own entry, whose frame the raise site skips.
auto keep(void* object, std::type_info* type, void (*destroy)(void*), const void* hookEntry) -> void (*)(void*);

}  // namespace vornic::raise_site

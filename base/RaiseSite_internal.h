// What the throw hook (ThrowHook.cpp) shares with the raise sites
// (RaiseSite.cpp). Declares nothing of the C++ runtime's own, on purpose:
// see ThrowHook.cpp.
#pragma once

#include <atomic>
#include <typeinfo>

namespace vornic::raise_site {

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

// Whether raises are recorded (RecordRaiseSites).
extern std::atomic<bool> gRecording;

// The runtime's own throw entry point (or a sanitizer's interceptor in
// front of it): the next definition after the hook's. Found before main.
extern std::atomic<ThrowFunction> gRuntimeThrow;
ThrowFunction findRuntimeThrow();

inline ThrowFunction runtimeThrow() {
    const ThrowFunction found = gRuntimeThrow.load(std::memory_order_relaxed);
    return found != nullptr ? found : findRuntimeThrow();
}

// The hook's own entry (ThrowHook.cpp), whose frame a capture skips. The
// call also links the hook into every program that records: under a
// sanitizer, whose runtime defines the throw entry point as well, a throw's
// reference alone would not bring the hook's file out of the library.
void* throwHookEntry();

// Keeps the raise site of a thrown std::exception; returns the destructor
// to hand the runtime: one that also frees the raise site, or destroy
// itself when the object is not a std::exception or no slot is free.
auto keep(void* object, std::type_info* type, void (*destroy)(void*)) -> void (*)(void*);

}  // namespace vornic::raise_site

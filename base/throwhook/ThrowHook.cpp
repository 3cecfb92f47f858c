// The throw hook: the C++ runtime's throw entry point, defined again in the
// program, so that it comes before the runtime's own for every throw (ours,
// the standard library's, Qt's). It keeps the raise site when asked, then
// hands the exception to the runtime's throw, which it finds before main.
//
// Its own library (vornic_throw_hook, an object library), linked by no
// library: only by the application, the test programs that read raise
// sites (base_throwhook_tests, and app_tests and app_lastresort_tests with
// every test in them) and the two benchmarks that time raises as the
// application makes them. Any other program that links vornic_base keeps
// its runtime's throw entry, and a second hook of the same kind in it (a
// crash reporter's) is no duplicate symbol. Built only over libstdc++ (see
// base/CMakeLists.txt).
//
// This file sees no declaration of the runtime's (<cxxabi.h>), which says
// the function never returns: without it, the optimiser ends the hook with
// a jump into the runtime's throw instead of a call, so the hook leaves no
// frame on the stack and the unwinder walks no more frames than without
// it, at every raise. Keep it that way.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "base/RaiseSite.h"
#include "base/RaiseSite_internal.h"

namespace {

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

// The runtime's own throw entry point (or a sanitizer's interceptor in
// front of it): the next definition after the hook's.
constinit std::atomic<ThrowFunction> gRuntimeThrow{nullptr};

ThrowFunction findRuntimeThrow() {
    auto* found = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (found == nullptr) {
        static const char kMessage[] = "ThrowHook: the C++ runtime's __cxa_throw was not found\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        std::abort();
    }
    gRuntimeThrow.store(found, std::memory_order_relaxed);
    return found;
}

ThrowFunction runtimeThrow() {
    const ThrowFunction found = gRuntimeThrow.load(std::memory_order_relaxed);
    return found != nullptr ? found : findRuntimeThrow();
}

// Looked up before main, so that no throw (a bad_alloc's) needs dlsym.
[[maybe_unused]] const ThrowFunction gFoundAtStart = findRuntimeThrow();

}  // namespace

// The hook under its own name, which tells a program that links it from one
// that merely defines the runtime's entry point (a sanitizer's runtime
// defines a weak one in every program); the entry point itself is an alias
// of it, one function at one address.
extern "C" void vornic_throw_hook(void* object, std::type_info* type, void (*destroy)(void*)) {
    using namespace vornic;
    if (raise_site::gRecording.load(std::memory_order_relaxed) && detail::tErrorLineDepth == 0) {
        // The hook's own frame, should it have one, is no part of the raise.
        destroy = raise_site::keep(object, type, destroy, reinterpret_cast<const void*>(&vornic_throw_hook));
    }
    runtimeThrow()(object, type, destroy);
}

extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*))
    __attribute__((alias("vornic_throw_hook")));

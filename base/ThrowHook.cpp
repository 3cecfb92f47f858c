// The throw hook: the C++ runtime's throw entry point, defined again in the
// program, so that it comes before the runtime's own for every throw (ours,
// the standard library's, Qt's). It keeps the raise site when asked, then
// hands the exception to the runtime's throw.
//
// This file sees no declaration of the runtime's (<cxxabi.h>), which says
// the function never returns: without it, the optimiser ends the hook with
// a jump into the runtime's throw instead of a call, so the hook leaves no
// frame on the stack and the unwinder walks no more frames than without
// it, at every raise. Keep it that way.
#include "base/RaiseSite.h"
#include "base/RaiseSite_internal.h"

extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
    using namespace vornic;
    if (raise_site::gRecording.load(std::memory_order_relaxed) && detail::tErrorLineDepth == 0) {
        destroy = raise_site::keep(object, type, destroy);
    }
    raise_site::runtimeThrow()(object, type, destroy);
}

void* vornic::raise_site::throwHookEntry() { return reinterpret_cast<void*>(&__cxa_throw); }

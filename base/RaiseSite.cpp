// The raise sites of exceptions (see RaiseSite.h): the keeping of a raise's
// return addresses (for the throw hook in throwhook/ThrowHook.cpp), the
// table that holds them while the exception lives, and the naming of the
// addresses through libbacktrace, which reads the DWARF debug information
// (functions, inlined calls, files and lines) of the program and of every
// shared library loaded. Over another C++ runtime than libstdc++ there is
// no hook (base/CMakeLists.txt), and no raise keeps a site.
#include "base/RaiseSite.h"

#if defined(__GLIBCXX__)

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <unwind.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/RaiseSite_internal.h"

namespace vornic {
namespace {

// The innermost frames kept of a raise; those of the event loop and the
// start-up below them say nothing about the fault.
constexpr int kMaxFrames = 64;
// Exceptions alive at once with a raise site. A program holds one or two;
// past this many, a new raise keeps none rather than allocating on the
// throw path (which may be a bad_alloc's).
constexpr int kSlots = 64;

struct Slot {
    const void* object = nullptr;  // the thrown object; nullptr: free
    void (*destroy)(void*) = nullptr;  // the object's own destructor, if any
    int count = 0;
    uintptr_t returnAddresses[kMaxFrames] = {};
};

constinit std::mutex gSlotsMutex;
constinit Slot gSlots[kSlots];

// Whether an object of the thrown type can be caught as std::exception;
// the same test a catch clause makes.
bool isStandardException(std::type_info* type, void* object) {
    void* adjusted = object;
    return typeid(std::exception).__do_catch(type, &adjusted, 1);
}

struct Walk {
    uintptr_t* returnAddresses;
    const void* hookEntry;
    int count;
    bool pastHook;
};

_Unwind_Reason_Code collectFrame(_Unwind_Context* context, void* data) {
    auto* walk = static_cast<Walk*>(data);
    const uintptr_t address = _Unwind_GetIP(context);
    if (address == 0 || walk->count == kMaxFrames) return _URC_END_OF_STACK;
    // The unwinder's own frame, the capture's and the hook's come first; the
    // raise begins with the hook's caller. Should the hook's frame not be
    // recognised, the raise keeps those few frames too.
    if (!walk->pastHook &&
        _Unwind_FindEnclosingFunction(reinterpret_cast<void*>(address - 1)) == walk->hookEntry) {
        walk->pastHook = true;
        walk->count = 0;
        return _URC_NO_REASON;
    }
    walk->returnAddresses[walk->count++] = address;
    return _URC_NO_REASON;
}

// The return addresses of the stack from the raising function outwards.
int captureRaise(uintptr_t* returnAddresses, const void* hookEntry) {
    Walk walk{returnAddresses, hookEntry, 0, false};
    _Unwind_Backtrace(collectFrame, &walk);
    return walk.count;
}

// Put in place of a recorded object's destructor: frees its slot, then
// destroys the object as the runtime would have.
void forgetRaiseSite(void* object) {
    void (*destroy)(void*) = nullptr;
    {
        const std::lock_guard lock(gSlotsMutex);
        for (Slot& slot : gSlots) {
            if (slot.object == object) {
                destroy = slot.destroy;
                slot.object = nullptr;
                break;
            }
        }
    }
    if (destroy != nullptr) destroy(object);
}

}  // namespace

namespace raise_site {

constinit std::atomic<bool> gRecording{false};

auto keep(void* object, std::type_info* type, void (*destroy)(void*), const void* hookEntry) -> void (*)(void*) {
    if (!isStandardException(type, object)) return destroy;
    Slot raise;
    raise.count = captureRaise(raise.returnAddresses, hookEntry);
    const std::lock_guard lock(gSlotsMutex);
    for (Slot& slot : gSlots) {
        if (slot.object == nullptr) {
            slot = raise;
            slot.object = object;
            slot.destroy = destroy;
            return forgetRaiseSite;
        }
    }
    return destroy;
}

}  // namespace raise_site

namespace {

// --- Naming the addresses, only when a report asks ---------------------

void ignoreError(void*, const char*, int) {
    // Missing debug information is normal for system libraries; their
    // frames fall back to the symbol table.
}

backtrace_state* symbolState() {
    // One state for the process, as libbacktrace wants: it caches what it
    // has read and is never freed.
    static backtrace_state* const state = backtrace_create_state(nullptr, /*threaded=*/1, ignoreError, nullptr);
    return state;
}

std::string demangled(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (text == nullptr) return name;
    std::string out(text);
    std::free(text);
    return out;
}

struct Naming {
    std::vector<std::string>* frames;
    bool named;
};

// One call per function at the address, inlined ones first.
int nameFromDebugInfo(void* data, uintptr_t, const char* file, int line, const char* function) {
    auto* naming = static_cast<Naming*>(data);
    if (function == nullptr) return 0;
    std::string text = demangled(function);
    if (file != nullptr) text += " at " + std::string(file) + ":" + std::to_string(line);
    naming->frames->push_back(std::move(text));
    naming->named = true;
    return 0;
}

void nameFromSymbol(void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
    if (symbol != nullptr) *static_cast<std::string*>(data) = demangled(symbol);
}

// "function in library", from the symbol tables of the program and of the
// library that holds the call (libbacktrace reads the full tables, the
// dynamic loader knows the exported names of a stripped library), else
// "offset in library".
std::string nameFromSymbols(uintptr_t call, uintptr_t returnAddress) {
    std::string symbol;
    backtrace_syminfo(symbolState(), call, nameFromSymbol, ignoreError, &symbol);
    Dl_info info{};
    const bool loaded = dladdr(reinterpret_cast<void*>(call), &info) != 0;
    if (symbol.empty() && loaded && info.dli_sname != nullptr) symbol = demangled(info.dli_sname);
    if (symbol.empty()) {
        // Unnamed (a stripped library's local code): the return address,
        // as an offset into the library, which is the same in every run.
        const uintptr_t base = loaded ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
        char hex[2 + 2 * sizeof(uintptr_t) + 1];
        std::snprintf(hex, sizeof hex, "0x%jx", static_cast<uintmax_t>(returnAddress - base));
        symbol = hex;
    }
    std::string module = "?";
    if (loaded && info.dli_fname != nullptr) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        module = slash != nullptr ? slash + 1 : info.dli_fname;
    }
    return symbol + " in " + module;
}

void describe(uintptr_t returnAddress, std::vector<std::string>& frames) {
    // The call instruction is the byte before the return address; after a
    // call of a function that does not return, the return address may
    // already lie in the next function.
    const uintptr_t call = returnAddress - 1;
    Naming naming{&frames, false};
    backtrace_pcinfo(symbolState(), call, nameFromDebugInfo, ignoreError, &naming);
    if (!naming.named) frames.push_back(nameFromSymbols(call, returnAddress));
}

}  // namespace

void RecordRaiseSites(bool on) { raise_site::gRecording.store(on, std::memory_order_relaxed); }

std::vector<std::string> RaiseSiteOf(const std::exception& e) {
    // The runtime knows the thrown object by its complete address.
    const void* object = dynamic_cast<const void*>(&e);
    Slot raise;
    {
        const std::lock_guard lock(gSlotsMutex);
        for (const Slot& slot : gSlots) {
            if (slot.object == object) {
                raise = slot;
                break;
            }
        }
    }
    std::vector<std::string> frames;
    for (int i = 0; i < raise.count; ++i) describe(raise.returnAddresses[i], frames);
    return frames;
}

}  // namespace vornic

#else  // not libstdc++: no throw hook, so no raise keeps a site

namespace vornic {

void RecordRaiseSites(bool) {}

std::vector<std::string> RaiseSiteOf(const std::exception&) { return {}; }

}  // namespace vornic

#endif

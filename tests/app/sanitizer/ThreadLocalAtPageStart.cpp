// The leak check at the end of a program with the sanitizer defaults
// (app/WebEngineSanitizerDefaults.cpp) where a loaded library's block of
// thread-local storage starts 16 bytes into a page, where the sanitizer's
// runtime would take it for a block glibc mapped with a header in front.
// The program places it there itself (allocations of the block's size lead
// the allocator there), then ends: with status 0, or, given "leak", having
// dropped blocks of its own, which the check must report.
// Usage: sanitizer_thread_local_test PATH/TO/library [leak]
// Says "skipped:" and ends with status 77 where the block could not be
// placed so (an allocator that hands out blocks in another order).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kMisjudged = 16;  // where glibc's old header would end

// The blocks that lead the allocator, held to the end: they are no leak.
void* gLead[4096];

// Drops eight blocks of 77 bytes, then wipes the stack they were made on,
// so that nothing of ours still points to them at the check.
__attribute__((noinline)) void leakOfOurOwn() {
    for (int i = 0; i < 8; ++i) {
        void* volatile block = std::malloc(77);
        std::memset(block, 1, 77);
    }
}
__attribute__((noinline)) void wipeStack() {
    volatile char pad[65536];
    std::memset(const_cast<char*>(pad), 0, sizeof pad);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LIBRARY [leak]\n", argv[0]);
        return 2;
    }
    void* library = ::dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    const auto block = reinterpret_cast<char* (*)()>(::dlsym(library, "vornic_thread_local_block"));
    if (block == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 2;
    }
    // Blocks of the thread-local block's size come one after another at a
    // fixed step: the next one where the step leads to the place.
    size_t made = 0;
    gLead[made++] = std::malloc(24);
    gLead[made++] = std::malloc(24);
    while (made < std::size(gLead)) {
        const auto before = reinterpret_cast<uintptr_t>(gLead[made - 2]);
        const auto last = reinterpret_cast<uintptr_t>(gLead[made - 1]);
        if ((last + (last - before)) % kPage == kMisjudged) break;
        gLead[made++] = std::malloc(24);
    }
    const auto placed = reinterpret_cast<uintptr_t>(block());
    if (placed % kPage != kMisjudged) {
        std::printf("skipped: the thread-local block came %zu bytes into a page\n",
                    static_cast<size_t>(placed % kPage));
        return 77;
    }
    if (argc > 2 && std::strcmp(argv[2], "leak") == 0) {
        leakOfOurOwn();
        wipeStack();
    }
    return 0;
}

// Which cases of a large table (a kill or a failure at each call, a
// racer's rounds) a build runs. The optimised build runs every case. The
// sanitizer build, where each case of such a table costs several times as
// much (a forked child of a large checked process, every call checked),
// runs an even sample: every stride-th case, from an offset that a fixed
// seed and the table's name pick, so that every run looks at the same cases
// and two tables do not all look at the same points. VORNIC_ALL_CASES=1 in
// the environment runs every case there too.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/Sanitizers.h"

namespace vornic::testsupport {

// How sparse the sanitizer build's sample is.
inline constexpr size_t kSanitizerStride = 8;

class CaseSample {
public:
    // table: a name of the table's own, which picks its offsets.
    explicit CaseSample(std::string_view table, size_t stride = strideOfThisBuild())
        : stride_(stride), seed_(mix(kSeed ^ hash(table))), offset_(seed_ % stride_) {}

    // Whether case i of a table of single cases runs. The first always
    // does, so that a table never runs empty.
    bool runs(size_t i) const { return i == 0 || (i + offset_) % stride_ == 0; }
    // Whether the pair (i, j) of a table of pairs runs: for each i a
    // stride-th of its j, from an offset that turns with i, so that every
    // i is tried and, across them, every distance from i to j.
    bool runs(size_t i, size_t j) const { return (j + mix(seed_ ^ i) % stride_) % stride_ == 0; }

    // 1 (every case) but in the sanitizer build.
    static size_t strideOfThisBuild() {
        if (!kAddressSanitizer) return 1;
        const char* all = std::getenv("VORNIC_ALL_CASES");
        return all != nullptr && std::strcmp(all, "1") == 0 ? 1 : kSanitizerStride;
    }

private:
    static constexpr uint64_t kSeed = 0x76a1c3d5e7f90b2dULL;

    static uint64_t hash(std::string_view text) {
        uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
        for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        return h;
    }
    // A step of splitmix64: nearby inputs give unrelated outputs.
    static uint64_t mix(uint64_t x) {
        x += 0x9e3779b97f4a7c15ULL;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }

    size_t stride_;
    uint64_t seed_;
    size_t offset_;
};

}  // namespace vornic::testsupport

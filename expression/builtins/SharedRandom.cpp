// The shared generator behind SharedRandom: a 64-bit Mersenne Twister whose
// top 53 bits make a double in [0, 1).
#include "SharedRandom.h"

#include <chrono>
#include <mutex>
#include <random>

namespace vornic::SharedRandom {

namespace {

struct Generator {
    std::mutex mutex;
    std::mt19937_64 engine;

    Generator() {
        // Seeding once (not before every draw) keeps draws made within one
        // microsecond distinct.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        engine.seed(static_cast<uint64_t>(micros.count()));
    }
};

Generator& generator() {
    static Generator g;
    return g;
}

}  // namespace

double next() {
    Generator& g = generator();
    std::lock_guard lock(g.mutex);
    return static_cast<double>(g.engine() >> 11) * 0x1.0p-53;
}

void seed(uint64_t seed) {
    Generator& g = generator();
    std::lock_guard lock(g.mutex);
    g.engine.seed(seed);
}

}  // namespace vornic::SharedRandom

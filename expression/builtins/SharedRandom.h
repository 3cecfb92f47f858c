// The application's one seedable random number generator. rnd() draws from
// it, and so may any other part of the system. It is seeded once, from the
// microsecond clock at its first use, and a mutex guards it because runs
// execute on real worker threads.
#pragma once

#include <cstdint>

namespace vornic::SharedRandom {

// The next number, uniformly distributed in [0, 1).
double next();

// Restarts the sequence from seed, so that the numbers that follow repeat.
void seed(uint64_t seed);

}  // namespace vornic::SharedRandom

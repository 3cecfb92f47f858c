// Double to integer conversions that never invoke undefined behaviour:
// values beyond the target range saturate, NaN gives 0, fractions are
// truncated toward zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vornic {

inline int64_t saturateToInt64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (x < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

inline int32_t saturateToInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483649.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

}  // namespace vornic

// Equality of the short texts that keys and group values mostly are: up to
// 16 bytes are compared as two words that may overlap, since a call to
// memcmp costs more than such a comparison. Internal to the relation
// operators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vornic::relation_internal {

// Whether n bytes at a and b are equal.
inline bool sameBytes(const void* a, const void* b, size_t n) noexcept {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    const auto word = [](const unsigned char* p, auto zero) {
        decltype(zero) w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8 && n <= 16) {
        return word(x, uint64_t{}) == word(y, uint64_t{}) && word(x + n - 8, uint64_t{}) == word(y + n - 8, uint64_t{});
    }
    if (n >= 4 && n < 8) {
        return word(x, uint32_t{}) == word(y, uint32_t{}) && word(x + n - 4, uint32_t{}) == word(y + n - 4, uint32_t{});
    }
    if (n < 4) {
        for (size_t i = 0; i < n; ++i) {
            if (x[i] != y[i]) return false;
        }
        return true;
    }
    return std::memcmp(x, y, n) == 0;
}

inline bool sameText(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}

}  // namespace vornic::relation_internal

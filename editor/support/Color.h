// Color: the editor's colour value, 24-bit RGB as the highlight definitions
// write it ("#RRGGBB"). Black is 0. Compared as a whole value.
#pragma once

#include <cstdint>

namespace vornic::editor {

struct Color {
    uint32_t rgb = 0;  // 0xRRGGBB

    constexpr Color() = default;
    constexpr explicit Color(uint32_t value) : rgb(value & 0xFFFFFFu) {}
    static constexpr Color fromRGB(int red, int green, int blue) {
        return Color((static_cast<uint32_t>(red & 0xFF) << 16) |
                     (static_cast<uint32_t>(green & 0xFF) << 8) | static_cast<uint32_t>(blue & 0xFF));
    }

    constexpr int red() const { return static_cast<int>((rgb >> 16) & 0xFF); }
    constexpr int green() const { return static_cast<int>((rgb >> 8) & 0xFF); }
    constexpr int blue() const { return static_cast<int>(rgb & 0xFF); }

    friend constexpr bool operator==(Color, Color) = default;
};

}  // namespace vornic::editor

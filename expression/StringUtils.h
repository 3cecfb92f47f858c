// The printf-style formatter of the `format` function and of column formats:
// its own placeholder grammar (fills "0", "/s", "'c"; "-"; width; precision;
// % b c d e u f n N p P o s x X), and the doubling repetition it builds with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornic::StringUtils {

// An argument of sprintf: a number or a text.
using FormatValue = std::variant<double, std::string>;

// Decimals past this are refused: a double holds 17 significant digits, and
// the number formatter writes fixed notation of every finite double with up
// to this many decimals.
inline constexpr int64_t kMaxPrecision = 80;

// The pattern with every placeholder replaced by the output of its
// conversion. Malformed placeholders stay as plain text, missing arguments
// read as the integer 0, surplus ones are ignored, inserted output is never
// scanned again. A width past kMaxGeneratedLength or a precision past
// kMaxPrecision raises XPError (errnum::kTooLarge).
std::string sprintf(std::string_view pattern, const std::vector<FormatValue>& args);

// s written n times in a row (empty for n <= 0), built by doubling.
// Raises XPError (errnum::kTooLarge) when the result would pass
// kMaxGeneratedLength bytes.
std::string Repeat(std::string_view s, int64_t n);

}  // namespace vornic::StringUtils

// The value spellings of the highlight definition document: numbers and
// colours read and written without the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/support/Color.h"

namespace vornic::editor {

// The decimal number at the start of s (after blanks and tabs): an optional
// sign, digits with an optional fraction and exponent; 0 when s does not
// start with a number.
double readNumber(std::string_view s);

// A colour text "#RRGGBB": the hexadecimal digits after an optional "#",
// of which the last six give the colour (so the seven-digit "#0006633"
// reads as 006633); 0 (black) when there are none.
Color readColor(std::string_view s);

// A number written with the pattern "#": rounded to a whole number.
std::string writeWholeNumber(double value);

}  // namespace vornic::editor

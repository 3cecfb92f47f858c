// The system's rule for cutting a text at a separator, shared by the
// relation engine and the formats that read and write relations, so a list
// of names splits the same way wherever it is written.
#pragma once

#include <string_view>
#include <vector>

namespace vornic {

// The pieces of text between every occurrence of sep, empty pieces kept;
// the empty text gives one empty piece.
std::vector<std::string_view> splitAt(std::string_view text, char sep);

}  // namespace vornic

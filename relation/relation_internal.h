// Text rules shared inside relation/: splitting at a separator. Trimming and
// case folding come from expression/CaseMapping.h, one rule for the system.
#pragma once

#include <string_view>
#include <vector>

namespace vornic::relation_internal {

// The pieces of text between every occurrence of sep, empty pieces kept;
// the empty text gives one empty piece.
std::vector<std::string_view> splitAt(std::string_view text, char sep);

}  // namespace vornic::relation_internal

// The text transforms of Program > Comment and Uncomment: the comment
// prefix "// " at the start of every line of a selection, or taken away.
// Every line break counts (CR+LF, CR and LF), each kept as it was, so a
// script made with any tool is commented line by line.
#pragma once

#include <string>
#include <string_view>

namespace vornic::app {

// The comment prefix of the language, the same text that the highlight
// definition's comment context starts with.
inline constexpr std::string_view kCommentPrefix = "// ";

// "// " before the selection and after every line break in it (so also
// after a final break). The empty selection stays empty.
std::string CommentLines(std::string_view selection);
// A "// " directly at the start of the selection or directly after a line
// break is removed; every other text stays.
std::string UncommentLines(std::string_view selection);

}  // namespace vornic::app

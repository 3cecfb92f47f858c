// Regular-expression functions: the match test (the word regex and
// regex(text, pattern)) and regexreplace(text, pattern, replacement).
#pragma once

#include "../XPFunction.h"

namespace vornic {

// Pushes "1" when the pattern matches somewhere in the text, else "0". A
// rejected pattern or a reached match limit raises XPError 111 with the
// library's message.
class XPRegex : public XPFunction {
public:
    XPRegex() : XPFunction(":regex", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// Replaces every match; "$1" in the replacement stands for group 1. Errors of
// the library pass out as RegexError, not as XPError.
class XPRegexReplace : public XPFunction {
public:
    XPRegexReplace() : XPFunction(":regexreplace", 3) {}
protected:
    void pRun(XPStack& stack) const override;
};

}  // namespace vornic

// Regular-expression functions over the shared pattern cache: a condition
// evaluated once per row compiles its pattern once, not once per row. All
// options stay at the library's defaults.
#include "builtin_regex.h"

#include "../TextExtensions.h"
#include "BuiltinFrame.h"
#include "base/Regex.h"

namespace vornic {

using namespace builtin;

void XPRegex::pRun(XPStack& stack) const {
    requireEntries(stack, 2, "stack <2", 102);
    const std::string pattern = popText(stack);
    const std::string text = popText(stack);
    bool found = false;
    try {
        found = Regex::cached(pattern)->test(text, OnMatchLimit::Raise);
    } catch (const RegexError& e) {
        throw XPError(e.what(), 111);
    }
    pushTruth(stack, found);
}

void XPRegexReplace::pRun(XPStack& stack) const {
    requireEntries(stack, 3, "stack <3", 103);
    const std::string replacement = popText(stack);
    const std::string pattern = popText(stack);
    const std::string text = popText(stack);
    pushText(stack, Regex::cached(pattern)->replaceAll(text, replacement, OnMatchLimit::Raise, kMaxGeneratedLength));
}

}  // namespace vornic

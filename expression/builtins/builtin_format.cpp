// Formatting through StringUtils::sprintf, and the argument separator,
// whose instruction the evaluator handles itself.
#include "builtin_format.h"

#include "../StringUtils.h"
#include "BuiltinFrame.h"

namespace vornic {

using namespace builtin;

void XPFormat::pRun(XPStack& stack) const {
    requireEntries(stack, 2, "stack <2", 102);
    const std::string pattern = popText(stack);
    // The value goes over as the text on the stack, not as a number: "%s"
    // shows it as it stands, numeric conversions read its number.
    std::vector<StringUtils::FormatValue> args;
    args.emplace_back(popText(stack));
    pushText(stack, StringUtils::sprintf(pattern, args));
}

void XPComma::pRun(XPStack& stack) const { requireEntries(stack, 2, "stack <2", 102); }

}  // namespace vornic

// Formatting and the argument separator: format(value, pattern) through the
// printf-style formatter, and the table entry of ",".
#pragma once

#include "../XPFunction.h"

namespace vornic {

// format(value, pattern): the pattern with its first placeholder filled by
// the value as a text; later placeholders format 0.
class XPFormat : public XPFunction {
public:
    XPFormat() : XPFunction(":format", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The entry of the argument separator ",". The evaluator handles ":comma"
// itself, so this object only makes its stack test when run directly.
class XPComma : public XPFunction {
public:
    XPComma() : XPFunction(":comma", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

}  // namespace vornic

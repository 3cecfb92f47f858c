// Logical operators and the maximum and minimum of two numbers: and, or,
// xor (the word xor and the function forms and(), or(), xor()), max, min.
#pragma once

#include "../XPFunction.h"

namespace vornic {

// and(a, b). The word and never reaches it: the compiler turns it into
// short-circuit jumps.
class XPAnd : public XPFunction {
public:
    XPAnd() : XPFunction(":and", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// or(a, b); like and, the word or short-circuits instead.
class XPOr : public XPFunction {
public:
    XPOr() : XPFunction(":or", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The word xor and xor(a, b).
class XPXor : public XPFunction {
public:
    XPXor() : XPFunction(":xor", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// max(a, b), pushed as plain number text rather than in cText form.
class XPMax : public XPFunction {
public:
    XPMax() : XPFunction(":max", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// min(a, b), pushed as plain number text.
class XPMin : public XPFunction {
public:
    XPMin() : XPFunction(":min", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

}  // namespace vornic

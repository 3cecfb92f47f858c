// Arithmetic operators and functions: + - * / mod pow sqrt.
#pragma once

#include "../XPFunction.h"

namespace vornic {

class XPAdd : public XPFunction {
public:
    // The label must match the postfix name in the operator table exactly, because findFunction
    // compares texts.
    XPAdd() : XPFunction(":add", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPSub : public XPFunction {
public:
    XPSub() : XPFunction(":sub", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPMul : public XPFunction {
public:
    XPMul() : XPFunction(":mul", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPDiv : public XPFunction {
public:
    XPDiv() : XPFunction(":div", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// Works on operands cut to 32-bit integers, and the result takes the sign of the dividend: 7.9 mod
// 3 gives 1, -7 mod 3 gives -1.
class XPMod : public XPFunction {
public:
    XPMod() : XPFunction(":mod", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPPow : public XPFunction {
public:
    XPPow() : XPFunction(":pow", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// Takes one operand; a negative one raises error 103 after it has been popped.
class XPSqrt : public XPFunction {
public:
    XPSqrt() : XPFunction(":sqrt", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

}  // namespace vornic

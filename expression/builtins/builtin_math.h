// Mathematical functions: negation, logical not, integer division, abs,
// ceil, cos, exp, floor, ln, log, rnd, round, sin, sign and tan.
#pragma once

#include "../XPFunction.h"

namespace vornic {

// The sign flipped; the function of unary minus.
class XPNeg : public XPFunction {
public:
    XPNeg() : XPFunction(":neg", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

// Logical not; the function of the word not.
class XPNot : public XPFunction {
public:
    XPNot() : XPFunction(":not", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

// Integer division; the function of the word div.
class XPIdiv : public XPFunction {
public:
    XPIdiv() : XPFunction(":idiv", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPAbs : public XPFunction {
public:
    XPAbs() : XPFunction(":abs", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPCeil : public XPFunction {
public:
    XPCeil() : XPFunction(":ceil", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPCos : public XPFunction {
public:
    XPCos() : XPFunction(":cos", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPEXp : public XPFunction {
public:
    XPEXp() : XPFunction(":exp", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPFloor : public XPFunction {
public:
    XPFloor() : XPFunction(":floor", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPLn : public XPFunction {
public:
    XPLn() : XPFunction(":ln", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPLog : public XPFunction {
public:
    XPLog() : XPFunction(":log", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

// A number of the shared generator in [0, 1).
class XPRnd : public XPFunction {
public:
    XPRnd() : XPFunction(":rnd", 0) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPRound : public XPFunction {
public:
    XPRound() : XPFunction(":round", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPSin : public XPFunction {
public:
    XPSin() : XPFunction(":sin", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPSign : public XPFunction {
public:
    XPSign() : XPFunction(":sign", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

class XPTan : public XPFunction {
public:
    XPTan() : XPFunction(":tan", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

}  // namespace vornic

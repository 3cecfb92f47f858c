// Comparison operators: six that compare the numeric values of their
// operands (= != > >= < <=) and six that compare them as texts, case-sensitive
// and without a locale (== !== >> >== << <==). All push "1" or "0".
#pragma once

#include "../XPFunction.h"

namespace vornic {

// The operator =.
class XPeqN : public XPFunction {
public:
    XPeqN() : XPFunction(":eqn", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator !=.
class XPneN : public XPFunction {
public:
    XPneN() : XPFunction(":nen", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator >.
class XPgtN : public XPFunction {
public:
    XPgtN() : XPFunction(":gtn", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator >=.
class XPgeN : public XPFunction {
public:
    XPgeN() : XPFunction(":gen", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator <.
class XPltN : public XPFunction {
public:
    XPltN() : XPFunction(":ltn", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator <=.
class XPleN : public XPFunction {
public:
    XPleN() : XPFunction(":len", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator ==.
class XPeqS : public XPFunction {
public:
    XPeqS() : XPFunction(":eqs", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator !==.
class XPneS : public XPFunction {
public:
    XPneS() : XPFunction(":nes", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator >>.
class XPgtS : public XPFunction {
public:
    XPgtS() : XPFunction(":gts", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator >==.
class XPgeS : public XPFunction {
public:
    XPgeS() : XPFunction(":ges", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator <<.
class XPltS : public XPFunction {
public:
    XPltS() : XPFunction(":lts", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// The operator <==.
class XPleS : public XPFunction {
public:
    XPleS() : XPFunction(":les", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

}  // namespace vornic

// Text functions: concatenation, length, case, trimming, page-name slugs,
// case-insensitive replacement, substrings and filling with blanks. Their
// arguments are the texts as they stand on the stack.
#pragma once

#include "../XPFunction.h"

namespace vornic {

// The operator . and concat(a, b): a followed by b.
class XPConcat : public XPFunction {
public:
    XPConcat() : XPFunction(":concat", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// length(t): the number of characters (code points), in cText form.
class XPLength : public XPFunction {
public:
    XPLength() : XPFunction(":length", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

// lower(t): full Unicode lower-case mapping, no locale.
class XPLower : public XPFunction {
public:
    XPLower() : XPFunction(":lower", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

// replace(text, old, new): every occurrence of old, found ignoring case,
// replaced by new.
class XPReplace : public XPFunction {
public:
    XPReplace() : XPFunction(":replace", 3) {}
protected:
    void pRun(XPStack& stack) const override;
};

// substr(text, start, count): start counts from 1, a negative start from the
// end (-1 is the last character).
class XPSubstr : public XPFunction {
public:
    XPSubstr() : XPFunction(":substr", 3) {}
protected:
    void pRun(XPStack& stack) const override;
};

// upper(t): full Unicode upper-case mapping, no locale.
class XPUpper : public XPFunction {
public:
    XPUpper() : XPFunction(":upper", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

// urltext(t): the page-name slug of t (digits, a-z and single hyphens).
class XPurltext : public XPFunction {
public:
    XPurltext() : XPFunction(":urltext", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

// pad(text, width): text filled with blanks on the right up to width
// characters; never shortened.
class XPPad : public XPFunction {
public:
    XPPad() : XPFunction(":pad", 2) {}
protected:
    void pRun(XPStack& stack) const override;
};

// trim(t): t without Unicode white space at its ends.
class XPTrim : public XPFunction {
public:
    XPTrim() : XPFunction(":trim", 1) {}
protected:
    void pRun(XPStack& stack) const override;
};

}  // namespace vornic

// The base of every callable of the expression language, and the checked
// operations on the evaluation stack that all of them share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Errors.h"
#include "base/OrderedMap.h"

namespace vornic {

// The evaluation stack: the last entry is the top.
using XPStack = std::vector<std::string>;

// Removes and returns the top entry; an empty stack is an out-of-bounds
// failure, never undefined behaviour.
std::string popEntry(XPStack& stack);

class XPFunction {
public:
    XPFunction() = default;
    XPFunction(std::string label, int64_t arity) : label(std::move(label)), arity(arity) {}
    virtual ~XPFunction() = default;
    XPFunction(const XPFunction&) = delete;
    XPFunction& operator=(const XPFunction&) = delete;

    // Runs the function: it pops its arguments (last argument first) and
    // pushes exactly one result, or raises and pushes nothing. Built-ins keep
    // no state, so one object serves every evaluator and thread.
    void run(XPStack& stack) const { pRun(stack); }

    // The 15-significant-digit scientific text in which numbers are pushed.
    static std::string cText(double x);

    std::string label;  // ":" and the name, e.g. ":add"
    int64_t arity = 0;

protected:
    // The handler of a concrete function; the base has none and leaves the
    // stack unchanged.
    virtual void pRun(XPStack& stack) const { (void)stack; }
};

// The script's user functions by name, in definition order.
using FunctionDict = OrderedMap<std::shared_ptr<XPFunction>>;

}  // namespace vornic

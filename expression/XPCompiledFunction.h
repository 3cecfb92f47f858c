// A function that a script defines for itself (a "function" block), or the
// body of a custom column aggregate: compiled once into one postfix program
// with a label per line, then run on the function's own evaluator at every
// call. The compiler lives in UserFunctionCompiler.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "XPEvaluator.h"
#include "XPFunction.h"

namespace vornic {

class XPCompiledFunction : public XPFunction {
public:
    // How deeply calls of user functions may nest on one thread; past it a
    // call raises XPError instead of exhausting the thread's stack.
    static constexpr int kMaxCallDepth = 256;

    // Compiles body (lines cut at line feeds; body line i gets the label
    // "#" + (offset + i + 1)). The function's evaluator knows the built-ins
    // and the user functions that fndict holds now (nullptr: none), never
    // the function itself. Raises the compiler's XPError on a bad body.
    XPCompiledFunction(std::string name, std::string_view body, int64_t offset, bool isAggregator,
                       const FunctionDict* fndict);

    // Pops one value per parameter (the last argument first), runs the body
    // with them as the row and no globals, pushes its result in the number
    // display. Too few values on the stack raise OutOfBoundsError.
    void DoRun(XPStack& stack) const;

    // Runs an aggregate body over values, which it empties: each value in
    // turn becomes `elem`, `aggregatorfirstrun` is "1" for the first only.
    // No values give "0".
    std::string DoRunAggregator(std::vector<std::string>& values) const;

    // Part of the aggregate protocol; it has nothing to prepare.
    void DoAggregatorInit() const {}

    // The parameter names, the last declared parameter first.
    const std::vector<std::string>& args() const { return args_; }

    // The compiled program, one instruction per element.
    std::vector<std::string> compiledlines;
    // Carried for custom aggregates; nothing here reads it.
    FunctionDict fndict;

protected:
    void pRun(XPStack& stack) const override { DoRun(stack); }

private:
    // UserFunctionCompiler.cpp: fills arity, args_ and compiledlines.
    void Compile();
    void compileHeader(std::string_view rest, const std::string& n);
    void compileSet(std::string_view rest, const std::string& n);
    void compileIf(size_t line, std::string_view condition, const std::string& n);
    void compileWhile(size_t line, std::string_view condition, const std::string& n);
    void appendExpression(std::string_view expression);
    std::string labelNumber(size_t line) const;
    void checkDistinctLabels() const;

    // Runs program on the evaluator that is free: the function's own one,
    // or, when a call is already running on it, a fresh copy.
    std::string evaluate(const TextDict& arguments, std::vector<std::string>* program) const;

    std::vector<std::string> lines_;
    int64_t offset_ = 0;
    std::vector<std::string> args_;
    bool isAggregator_ = false;
    // Compiles the body and stays as it was compiled: the template that a
    // call copies when the running evaluator is taken.
    XPEvaluator xp_;
    // Runs the calls. A call only changes the program (aggregates) and the
    // stack of its evaluator, and const callers share one object, hence
    // mutable, with busy_ guarding against a second call at the same time.
    mutable XPEvaluator runner_;
    mutable bool runnerHoldsBody_ = true;
    mutable std::atomic<bool> busy_{false};
};

}  // namespace vornic

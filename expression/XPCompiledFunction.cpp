// User functions at run time: construction (cut the body, make the
// evaluator, compile), the call that binds arguments to parameter names, the
// aggregate run over a list of values, and the bound on nested calls.
#include "XPCompiledFunction.h"

#include "base/RunControl.h"

namespace vornic {

namespace {

thread_local int tCallDepth = 0;

// Counts one nested call for its lifetime. Calls cannot form a cycle (a
// body only sees functions defined before it), but a long chain of them
// still nests C++ frames, so the depth is bounded.
class CallDepth {
public:
    explicit CallDepth(const std::string& label) {
        if (tCallDepth >= XPCompiledFunction::kMaxCallDepth) {
            throw XPError("Function calls nested too deeply (more than " +
                              std::to_string(XPCompiledFunction::kMaxCallDepth) + ") at " + label,
                          errnum::kTooLarge);
        }
        ++tCallDepth;
    }
    ~CallDepth() { --tCallDepth; }
    CallDepth(const CallDepth&) = delete;
    CallDepth& operator=(const CallDepth&) = delete;
};

// Holds the busy flag of a function for one call; taken() tells whether
// another call had it first.
class BusyGuard {
public:
    explicit BusyGuard(std::atomic<bool>& busy) : busy_(busy), owner_(!busy.exchange(true)) {}
    ~BusyGuard() {
        if (owner_) busy_.store(false);
    }
    bool taken() const { return !owner_; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    std::atomic<bool>& busy_;
    bool owner_;
};

std::vector<std::string> splitLines(std::string_view body) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t lf = body.find('\n', start);
        if (lf == std::string_view::npos) break;
        lines.emplace_back(body.substr(start, lf - start));
        start = lf + 1;
    }
    lines.emplace_back(body.substr(start));
    return lines;
}

}  // namespace

XPCompiledFunction::XPCompiledFunction(std::string name, std::string_view body, int64_t offset,
                                       bool isAggregator, const FunctionDict* fndict)
    : lines_(splitLines(body)), offset_(offset), isAggregator_(isAggregator), xp_(fndict) {
    label = ":" + name;
    Compile();
    xp_.setRpn(compiledlines);
    runner_ = xp_;
}

std::string XPCompiledFunction::evaluate(const TextDict& arguments,
                                         std::vector<std::string>* program) const {
    BusyGuard guard(busy_);
    if (guard.taken()) {
        // A second call while one runs (only possible from another thread):
        // it gets an evaluator of its own instead of sharing the stack.
        XPEvaluator own = xp_;
        if (program != nullptr) own.setRpn(std::move(*program));
        return own.Evaluate(&arguments, nullptr);
    }
    if (program != nullptr) {
        runner_.setRpn(std::move(*program));
        runnerHoldsBody_ = false;
    } else if (!runnerHoldsBody_) {
        runner_.setRpn(compiledlines);
        runnerHoldsBody_ = true;
    }
    return runner_.Evaluate(&arguments, nullptr);
}

void XPCompiledFunction::DoRun(XPStack& stack) const {
    const CallDepth depth(label);
    TextDict arguments;
    for (const std::string& name : args_) {
        if (stack.empty()) {
            throw OutOfBoundsError("Evaluation stack empty in the call of " + label.substr(1));
        }
        // Popping the last argument first, an earlier argument overwrites a
        // later one of the same name: the first argument wins.
        arguments.set(name, popEntry(stack));
        yieldPoint();
    }
    stack.push_back(evaluate(arguments, nullptr));
}

std::string XPCompiledFunction::DoRunAggregator(std::vector<std::string>& values) const {
    const CallDepth depth(label);
    // The values become literals in front of the program, the first value
    // last, so that it lies on top of the stack when the loop starts.
    std::vector<std::string> program;
    program.reserve(values.size() + compiledlines.size());
    while (!values.empty()) {
        std::string literal(1, '$');
        literal += values.back();
        program.push_back(std::move(literal));
        values.pop_back();
        yieldPoint();
    }
    program.insert(program.end(), compiledlines.begin(), compiledlines.end());
    const TextDict arguments;
    return evaluate(arguments, &program);
}

}  // namespace vornic

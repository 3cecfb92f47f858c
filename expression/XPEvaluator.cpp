// The evaluator object and its stack machine. The program text is resolved
// once (functions found, labels indexed) and then run any number of times.
#include "XPEvaluator.h"

#include "NumberFormat.h"
#include "base/RunControl.h"
#include "TextExtensions.h"
#include "builtins/Builtins.h"

namespace vornic {

namespace {

// The built-ins by label, built once; the first of equal labels wins.
const std::unordered_map<std::string, const XPFunction*, TextHash, std::equal_to<>>& builtinIndex() {
    // Initialising a function-local static is thread-safe, so evaluators on several threads can
    // share the map without a lock. It stores only pointers, which stay valid because the built-in
    // objects are themselves static.
    static const auto index = [] {
        std::unordered_map<std::string, const XPFunction*, TextHash, std::equal_to<>> map;
        for (const XPFunction* fn : builtinFunctions()) map.emplace(fn->label, fn);
        return map;
    }();
    return index;
}

std::string joinProgram(const std::vector<std::string>& program) {
    std::string out;
    for (size_t i = 0; i < program.size(); ++i) {
        if (i > 0) out.push_back(' ');
        out += program[i];
    }
    return out;
}

// The double negation matters for NaN: NaN != 0 holds, so a value that reads as NaN counts as true
// here. Writing it as == 0 gives the same answer.
bool isFalse(const std::string& value) { return !(TextExtensions::toNumber(value) != 0); }

}  // namespace

std::string XPEvaluator::nameFallback(const std::string& name) {
    // "0" needs its own test because it does not read above 0. So "12" and "0" stand for
    // themselves, while "-3" gives the empty text.
    if (name == "0" || TextExtensions::toNumber(name) > 0) return name;
    return {};
}

XPEvaluator::XPEvaluator() : operators_(&defaultOperators()) {}

XPEvaluator::XPEvaluator(const FunctionDict* functions) : XPEvaluator() {
    if (functions == nullptr) return;
    for (const auto& [name, fn] : *functions) {
        // Sharing ownership keeps each function alive as long as this evaluator, which the raw
        // pointers in program_ rely on. Empty entries are dropped, so later loops may dereference
        // without a check.
        if (fn) userFunctions_.push_back(fn);
        yieldPoint();
    }
}

std::vector<const XPFunction*> XPEvaluator::functions() const {
    std::vector<const XPFunction*> table = builtinFunctions();
    for (const auto& fn : userFunctions_) table.push_back(fn.get());
    return table;
}

void XPEvaluator::setRpn(std::vector<std::string> program) {
    rpn_ = std::move(program);
    // Only marks the resolved form as stale. program_, labels_ and numeric_ still describe the old
    // program until the next run or numericForm() calls resolve().
    resolved_ = false;
}

std::string XPEvaluator::programText() const { return joinProgram(rpn_); }

std::string XPEvaluator::cText12(double x) { return NumberFormat::cText12(x); }

const XPFunction* XPEvaluator::findFunction(std::string_view label) const {
    const auto& index = builtinIndex();
    if (const auto it = index.find(label); it != index.end()) return it->second;
    for (const auto& fn : userFunctions_) {
        if (fn->label == label) return fn.get();
    }
    return nullptr;
}

// Writes exactly one Instr per rpn_ entry, so an index into rpn_ is also an index into program_.
// The jump targets in labels_ depend on this.
void XPEvaluator::resolve() {
    static const std::unordered_map<std::string_view, Op> controls = {
        {":andleft", Op::AndLeft}, {":andright", Op::AndRight}, {":comma", Op::Comma},
        {":goto", Op::Goto},       {":gotoifn", Op::GotoIfn},   {":gotoif", Op::GotoIf},
        {":init", Op::Init},       {":orleft", Op::OrLeft},     {":orright", Op::OrRight},
        {":pop", Op::Pop},         {":set", Op::Set},           {":stackcount", Op::StackCount},
    };
    program_.clear();
    program_.reserve(rpn_.size());
    labels_.clear();
    for (size_t i = 0; i < rpn_.size(); ++i) {
        const std::string& t = rpn_[i];
        Instr in;
        // Must come first, since t.back() below is undefined on an empty string. The entry still
        // takes a slot as Nop, which keeps the indexes aligned.
        if (t.empty()) {
            in.op = Op::Nop;
        } else if (t[0] == ':') {
            // Control words are tried before functions, so a function labelled like one of them,
            // such as ":comma", is not reached from a program.
            if (const auto it = controls.find(t); it != controls.end()) {
                in.op = it->second;
            } else {
                // An unknown function is no error yet. Evaluate raises it only when the
                // instruction is reached, so a call that is jumped over does no harm.
                in.fn = findFunction(t);
                in.op = in.fn != nullptr ? Op::Call : Op::Undefined;
            }
        } else if (t[0] == '$') {
            in.op = Op::Literal;
            in.text = t.substr(1);
        } else if (t[0] == '/') {
            in.op = Op::Register;
            in.text = t.substr(1);
        } else if (t[0] == '#') {
            in.op = Op::Label;
            in.text = t;
            labels_.emplace(t, i);  // the first label of a text wins
        } else if (t.back() == '^') {
            // Tested after the prefixes, so "$a^" remains the literal "a^", while "total^" becomes
            // an indirect lookup through "total".
            in.op = Op::Indirect;
            in.text = t.substr(0, t.size() - 1);
        } else {
            in.op = Op::Name;
            in.text = t;
            in.fallback = nameFallback(t);
        }
        program_.push_back(std::move(in));
    }
    numeric_ = NumericProgram::From(rpn_);
    // Set last, so that an exception during resolving leaves the flag false and the next run
    // starts over.
    resolved_ = true;
}

// The returned pointer refers into own_ and may dangle once setOwn appends a variable, so use it
// before any such call.
const std::string* XPEvaluator::findOwn(std::string_view name) const {
    for (const auto& [key, value] : own_) {
        if (key == name) return &value;
    }
    return nullptr;
}

void XPEvaluator::setOwn(const std::string& name, std::string value) {
    for (auto& [key, stored] : own_) {
        if (key == name) {
            stored = std::move(value);
            return;
        }
    }
    own_.emplace_back(name, std::move(value));
}

void XPEvaluator::jump(size_t& pc, const std::string& number, const std::string& lastLabel) const {
    std::string target;
    target.reserve(number.size() + 1);
    target.push_back('#');
    target += number;
    const auto it = labels_.find(target);
    if (it == labels_.end()) throw XPError("Goto not defined " + lastLabel, errnum::kEvaluate);
    // The caller's loop still adds 1 to pc, so execution resumes after the label and the label
    // instruction itself is skipped. lastLabel therefore names the last label reached by falling
    // through, not the last jump target.
    pc = it->second;
}

const std::string& XPEvaluator::EvaluateValue(const NameSource* row, const NameSource* globals) {
    if (!resolved_) resolve();
    // The fast form leaves one value, which every expected count above 0
    // allows.
    if (numeric_ && expectedreturn >= 1 && numeric_->Run(row, globals, value_)) {
        // The fast form does not use the stack or the own variables, so what an earlier full run
        // left there is cleared.
        stack.clear();
        own_.clear();
        yieldPoint();
        return value_;
    }
    value_ = Evaluate(row, globals);
    return value_;
}

const NumericProgram* XPEvaluator::numericForm() {
    if (!resolved_) resolve();
    return numeric_ && expectedreturn >= 1 ? &*numeric_ : nullptr;
}

std::string_view XPEvaluator::EvaluateText(const NameSource* row, const NameSource* globals) {
    if (!resolved_) resolve();
    if (numeric_ && expectedreturn >= 1) {
        if (const std::optional<std::string_view> shown = numeric_->Run(row, globals, shown_)) {
            stack.clear();
            own_.clear();
            yieldPoint();
            return *shown;
        }
    }
    // Kept in a member because the returned view needs storage that outlives this call.
    value_ = Evaluate(row, globals);
    return value_;
}

std::string XPEvaluator::Evaluate(const NameSource* row, const NameSource* globals) {
    stack.clear();
    own_.clear();
    if (rpn_.empty()) return {};
    if (!resolved_) resolve();

    std::string reg;        // the name register
    std::string lastLabel;  // the last "#" instruction that ran

    // A name's value as a view, pushed (copied) at once: a row's value is
    // not copied into the view first.
    auto lookup = [&](const std::string& name, bool ownFirst) -> std::optional<std::string_view> {
        std::optional<std::string_view> v;
        const auto own = [&]() -> std::optional<std::string_view> {
            if (const std::string* o = findOwn(name)) return *o;
            return std::nullopt;
        };
        // A plain name is sought in the row, then the own variables, then the globals. The first
        // step of an indirect name puts the own variables before the row.
        if (ownFirst) {
            v = own();
            if (!v && row != nullptr) v = row->lookupText(name);
        } else {
            if (row != nullptr) v = row->lookupText(name);
            if (!v) v = own();
        }
        if (!v && globals != nullptr) v = globals->lookupText(name);
        return v;
    };

    const size_t n = program_.size();
    for (size_t pc = 0; pc < n; ++pc) {
        const Instr& in = program_[pc];
        switch (in.op) {
            case Op::Nop:
                break;
            case Op::Literal:
                stack.push_back(in.text);
                break;
            case Op::Register:
                reg = in.text;
                break;
            case Op::Label:
                lastLabel = in.text;
                break;
            case Op::Name:
                if (const std::optional<std::string_view> v = lookup(in.text, false)) stack.emplace_back(*v);
                else stack.push_back(in.fallback);
                break;
            case Op::Indirect: {
                const std::optional<std::string_view> target = lookup(in.text, true);
                // If "field" holds "price", "field^" pushes the value of price. If "field" is
                // found nowhere, the name looked up next is "field^" itself.
                const std::string name = target ? std::string(*target) : in.text + "^";
                if (const std::optional<std::string_view> v = lookup(name, false)) stack.emplace_back(*v);
                else stack.push_back(nameFallback(name));
                break;
            }
            // The label number lies on top of the tested value, and both are popped. With "0" and
            // "50000" on the stack, "0" is pushed back as the result and control moves past
            // "#50000". A true value is dropped, leaving the right side to decide.
            case Op::AndLeft: {
                const std::string label = popEntry(stack);
                const std::string v = popEntry(stack);
                if (isFalse(v)) {
                    stack.emplace_back("0");
                    jump(pc, label, lastLabel);
                }
                break;
            }
            case Op::OrLeft: {
                const std::string label = popEntry(stack);
                const std::string v = popEntry(stack);
                if (!isFalse(v)) {
                    stack.emplace_back("1");
                    jump(pc, label, lastLabel);
                }
                break;
            }
            case Op::AndRight:
            case Op::OrRight: {
                const std::string v = popEntry(stack);
                // Reduces the right side to "0" or "1", the same two texts that the short-circuit
                // jumps push.
                stack.emplace_back(isFalse(v) ? "0" : "1");
                break;
            }
            // Both operands simply stay on the stack, which is how arguments pile up for a
            // function. A bare "1,2" thus leaves two entries and fails the final check when
            // expectedreturn is 1.
            case Op::Comma:
                break;
            case Op::Goto: {
                const std::string label = popEntry(stack);
                jump(pc, label, lastLabel);
                break;
            }
            case Op::GotoIfn:
            case Op::GotoIf: {
                const std::string label = popEntry(stack);
                const std::string v = popEntry(stack);
                // Compares the text, not the number: only exactly "0" makes :gotoifn jump, and
                // :gotoif jumps on everything else, including the empty text and "0.0".
                if ((v == "0") == (in.op == Op::GotoIfn)) jump(pc, label, lastLabel);
                break;
            }
            case Op::Init: {
                // own_ starts empty in every run, so this variable must have been stored by a :set
                // earlier in the same run.
                const std::string* first = findOwn("aggregatorfirstrun");
                if (first == nullptr) {
                    throw XPError("Illegal instruction init " + lastLabel, errnum::kEvaluate);
                }
                // Read before setOwn, which may reallocate own_ and invalidate the pointer. The
                // value below is popped on later runs too, so the stack depth does not depend on
                // the flag.
                const bool isFirstRun = *first != "0";
                std::string v = popEntry(stack);
                if (isFirstRun) setOwn(reg, std::move(v));
                break;
            }
            case Op::Pop:
                popEntry(stack);
                break;
            case Op::Set:
                setOwn(reg, popEntry(stack));
                break;
            case Op::StackCount:
                // The size is taken before the push, so the count leaves itself out: two entries
                // push "2" and become three.
                stack.push_back(std::to_string(stack.size()));
                break;
            case Op::Call:
                in.fn->run(stack);
                break;
            case Op::Undefined:
                throw XPError("Function not defined " + lastLabel, errnum::kEvaluate);
        }
        // Reached after every instruction that does not raise, jumps included, so a program that
        // loops backward passes here on each round.
        yieldPoint();
    }

    // Fewer values than expected are accepted, but none at all raises below, even when
    // expectedreturn is 0.
    if (static_cast<int64_t>(stack.size()) > expectedreturn) {
        throw XPError("Evaluate stack not consumed " + joinProgram(rpn_) + " " + lastLabel,
                      errnum::kEvaluate);
    }
    if (stack.empty()) throw OutOfBoundsError("Evaluation stack empty");
    // The bottom entry is the result: with expectedreturn 2, a stack of "3", "4" returns "3". The
    // number display applies to the returned text only, and the stack keeps its entries as pushed.
    const std::string& result = stack.front();
    if (TextExtensions::IsNumeric(result)) return cText12(TextExtensions::toNumber(result));
    return result;
}

}  // namespace vornic

// The straight numeric program on doubles. Every rule of the stack machine
// that shows in a result is kept: a name's value, then the fallback; an
// operator reads its operands with toNumber; an arithmetic result is read
// back as its cText form reads (cTextValue: 15 digits, NaN as 0); a
// comparison gives exactly 1 or 0; the result is shown as Evaluate shows
// the bottom entry.
#include "NumericProgram.h"

#include <array>

#include "NumberFormat.h"
#include "TextExtensions.h"
#include "XPEvaluator.h"
#include "base/Saturate.h"

namespace vornic {

namespace {

struct OpName {
    std::string_view label;
    uint8_t op;
    int arity;
};

}  // namespace

std::optional<NumericProgram> NumericProgram::From(const std::vector<std::string>& rpn) {
    static constexpr OpName kOps[] = {
        {":neg", static_cast<uint8_t>(Op::Neg), 1}, {":not", static_cast<uint8_t>(Op::Not), 1},
        {":mod", static_cast<uint8_t>(Op::Mod), 2}, {":idiv", static_cast<uint8_t>(Op::IntDiv), 2},
        {":add", static_cast<uint8_t>(Op::Add), 2},
        {":sub", static_cast<uint8_t>(Op::Sub), 2}, {":mul", static_cast<uint8_t>(Op::Mul), 2},
        {":div", static_cast<uint8_t>(Op::Div), 2}, {":eqn", static_cast<uint8_t>(Op::Eq), 2},
        {":nen", static_cast<uint8_t>(Op::Ne), 2},  {":gtn", static_cast<uint8_t>(Op::Gt), 2},
        {":gen", static_cast<uint8_t>(Op::Ge), 2},  {":ltn", static_cast<uint8_t>(Op::Lt), 2},
        {":len", static_cast<uint8_t>(Op::Le), 2},
    };
    NumericProgram p;
    size_t depth = 0;
    for (const std::string& t : rpn) {
        if (t.empty() || t[0] == '/' || t[0] == '#' || t.back() == '^') return std::nullopt;
        if (t[0] == ':') {
            const OpName* found = nullptr;
            for (const OpName& o : kOps) {
                if (o.label == t) found = &o;
            }
            if (found == nullptr || depth < static_cast<size_t>(found->arity)) return std::nullopt;
            depth -= static_cast<size_t>(found->arity) - 1;
            p.code_.push_back({static_cast<Op>(found->op), 0});
            continue;
        }
        // A name or a "$" text literal; each distinct one is read once.
        const bool literal = t[0] == '$';
        const std::string_view key = literal ? std::string_view(t).substr(1) : std::string_view(t);
        size_t slot = 0;
        while (slot < p.slots_.size() && !(p.slots_[slot].literal == literal && p.slots_[slot].name == key)) ++slot;
        if (slot == p.slots_.size()) {
            Slot s{std::string(key), literal ? std::string(key) : XPEvaluator::nameFallback(t), 0.0, literal};
            s.fixedNumber = TextExtensions::toNumber(s.fixed);
            p.slots_.push_back(std::move(s));
        }
        if (++depth > kMaxDepth || p.slots_.size() > kMaxDepth) return std::nullopt;
        p.code_.push_back({Op::Value, static_cast<uint16_t>(slot)});
    }
    if (depth != 1) return std::nullopt;
    return p;
}

std::optional<std::string_view> NumericProgram::find(const Slot& s, const NameSource* row, const NameSource* globals) {
    if (s.literal) return std::nullopt;
    std::optional<std::string_view> v;
    if (row != nullptr) v = row->lookupText(s.name);
    if (!v && globals != nullptr) v = globals->lookupText(s.name);
    return v;
}

std::optional<std::string_view> NumericProgram::text(size_t slot, uint64_t layout, const NameSource* row,
                                                     const NameSource* globals) const {
    const Slot& s = slots_[slot];
    if (s.literal) return std::nullopt;
    if (layout != 0) {
        const int64_t place = places_[slot];
        if (place >= 0) return row->textAt(place);
        if (place == NameSource::kAbsent) {
            return globals != nullptr ? globals->lookupText(s.name) : std::nullopt;
        }
    }
    return find(s, row, globals);
}

bool NumericProgram::Run(const NameSource* row, const NameSource* globals, std::string& out) const {
    // Rows of one layout follow one another: each name's place is found
    // once.
    const uint64_t layout = row != nullptr ? row->layout() : 0;
    if (layout != 0 && layout != layout_) {
        places_.resize(slots_.size());
        for (size_t i = 0; i < slots_.size(); ++i) {
            places_[i] = slots_[i].literal ? NameSource::kAbsent : row->placeOf(slots_[i].name);
        }
        layout_ = layout;
    }
    if (code_.size() == 1) {
        // A lone name or literal: its text, in the number display when it
        // passes the numeric test.
        const Slot& s = slots_[code_[0].slot];
        const std::string_view shown = text(code_[0].slot, layout, row, globals).value_or(std::string_view(s.fixed));
        if (TextExtensions::IsNumeric(shown)) out = NumberFormat::cText12(TextExtensions::toNumber(shown));
        else out.assign(shown);
        return true;
    }
    std::array<double, kMaxDepth> values;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        const std::optional<std::string_view> value = text(i, layout, row, globals);
        values[i] = value ? TextExtensions::toNumber(*value) : s.fixedNumber;
    }
    // An entry holds an operand as read (a name's number, a comparison's 1
    // or 0) or an arithmetic result before its text rounding, which the
    // reader applies.
    struct Entry {
        double x;
        bool rounded;
    };
    std::array<Entry, kMaxDepth> stack;
    size_t top = 0;  // entries in use
    auto read = [](const Entry& e) { return e.rounded ? e.x : NumberFormat::cTextValue(e.x); };
    for (const Instr& in : code_) {
        if (in.op == Op::Value) {
            stack[top++] = {values[in.slot], true};
            continue;
        }
        if (in.op == Op::Neg) {
            stack[top - 1] = {-read(stack[top - 1]), false};
            continue;
        }
        if (in.op == Op::Not) {
            stack[top - 1] = {read(stack[top - 1]) == 0 ? 1.0 : 0.0, true};
            continue;
        }
        const double b = read(stack[--top]);
        const double a = read(stack[top - 1]);
        Entry& r = stack[top - 1];
        switch (in.op) {
            case Op::Add: r = {a + b, false}; break;
            case Op::Sub: r = {a - b, false}; break;
            case Op::Mul: r = {a * b, false}; break;
            case Op::Div:
                if (b == 0) return false;  // the machine raises div/0
                r = {a / b, false};
                break;
            // On whole numbers of 32 bits, saturated; a divisor that
            // truncates to 0 is the machine's div/0. The result is whole and
            // below 2^32, so its long form reads back exactly.
            case Op::Mod:
            case Op::IntDiv: {
                const int64_t ib = saturateToInt32(b);
                if (b == 0 || ib == 0) return false;
                const int64_t ia = saturateToInt32(a);
                r = {static_cast<double>(in.op == Op::Mod ? ia % ib : ia / ib), true};
                break;
            }
            // Ordered comparisons: a NaN operand makes all six fail.
            case Op::Eq: r = {a == b ? 1.0 : 0.0, true}; break;
            case Op::Ne: r = {a < b || a > b ? 1.0 : 0.0, true}; break;
            case Op::Gt: r = {a > b ? 1.0 : 0.0, true}; break;
            case Op::Ge: r = {a >= b ? 1.0 : 0.0, true}; break;
            case Op::Lt: r = {a < b ? 1.0 : 0.0, true}; break;
            case Op::Le: r = {a <= b ? 1.0 : 0.0, true}; break;
            default: return false;
        }
    }
    const Entry& result = stack[0];
    out = result.rounded ? NumberFormat::cText12(result.x) : NumberFormat::cTextShown(result.x);
    return true;
}

}  // namespace vornic

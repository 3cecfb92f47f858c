// The straight numeric program on doubles. Every rule of the stack machine
// that shows in a result is kept: a name's value, then the fallback; an
// operator reads its operands with toNumber; an arithmetic result is read
// back as its cText form reads (cTextValue: 15 digits, NaN as 0); a
// comparison gives exactly 1 or 0; the result is shown as Evaluate shows
// the bottom entry.
#include "NumericProgram.h"

#include <array>
#include <cmath>

#include "NumberFormat.h"
#include "NumberReading.h"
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

// An entry of the program's stack: an operand as read (a name's number, a
// comparison's 1 or 0) or an arithmetic result before its text rounding,
// which the reader applies. An entry that is a decimal known exactly (|x|
// is digits * 10^exponent rounded once) carries it.
struct Entry {
    double x;
    bool rounded;
    TextExtensions::ExactDecimal decimal;  // with its sign, known before x is
};

double read(const Entry& e) { return e.rounded ? e.x : NumberFormat::cTextValue(e.x); }

// The digits and the power of ten of the product of two exact decimals,
// where that product is shown from itself (see exactProduct below); false
// where it is not.
[[gnu::always_inline]] inline bool productDecimal(uint64_t aDigits, int64_t aExponent, uint64_t bDigits,
                                                  int64_t bExponent, uint64_t& digits, int& exponent) {
    const unsigned __int128 product = static_cast<unsigned __int128>(aDigits) * bDigits;
    const int64_t power = aExponent + bExponent;
    if (product == 0 || product >= 1'000'000'000'000'000ULL || power < -22 || power > 22) return false;
    digits = static_cast<uint64_t>(product);
    exponent = static_cast<int>(power);
    return true;
}

// The product of two operands read exactly as decimals A and B, into left.
// Their product P = A * B is a decimal too; when it has at most 15 digits
// the long form of the double product is P itself: each reading and the
// product are off by at most 2^-53 relatively, together less than a third
// of the step between 15-digit decimals near P, so rounding to 15 digits
// lands on P whatever the binary noise. What the long form reads back as is
// then P correctly rounded: one product or quotient of exact doubles, as
// the reading of any written number of up to 15 digits is. Gives false
// (left unchanged) where that does not hold: an operand not read exactly,
// a product of more digits, zero (whose sign the text form drops) or a
// power of ten past the exact ones.
[[gnu::always_inline]] inline bool exactProduct(Entry& left, const Entry& right) {
    const TextExtensions::ExactDecimal& a = left.decimal;
    const TextExtensions::ExactDecimal& b = right.decimal;
    uint64_t d = 0;
    int exponent = 0;
    if (!a.known || !b.known || !productDecimal(a.digits, a.exponent, b.digits, b.exponent, d, exponent)) return false;
    const double magnitude = exponent < 0 ? static_cast<double>(d) / TextExtensions::reading::kExactPow10[-exponent]
                                          : static_cast<double>(d) * TextExtensions::reading::kExactPow10[exponent];
    const bool negative = a.negative != b.negative;
    left = {negative ? -magnitude : magnitude, true, {d, exponent, true, negative}};
    return true;
}


// Whether a numeric comparison holds. Ordered comparisons: a NaN operand
// makes all six fail.
[[gnu::always_inline]] inline bool compare(NumericProgram::Op op, double a, double b) {
    using Op = NumericProgram::Op;
    switch (op) {
        case Op::Eq: return a == b;
        case Op::Ne: return a < b || a > b;
        case Op::Gt: return a > b;
        case Op::Ge: return a >= b;
        case Op::Lt: return a < b;
        default: return a <= b;  // Le
    }
}

bool isComparison(NumericProgram::Op op) { return op >= NumericProgram::Op::Eq; }

// Applies a binary operator to left and right, into left; false where the
// machine raises an error (division by zero).
[[gnu::always_inline]] inline bool apply(NumericProgram::Op op, Entry& r, const Entry& right) {
    using Op = NumericProgram::Op;
    if (op == Op::Mul && exactProduct(r, right)) return true;
    const double b = read(right);
    const double a = read(r);
    switch (op) {
        case Op::Add: r = {a + b, false, {}}; break;
        case Op::Sub: r = {a - b, false, {}}; break;
        case Op::Mul: r = {a * b, false, {}}; break;
        case Op::Div:
            if (b == 0) return false;  // the machine raises div/0
            r = {a / b, false, {}};
            break;
        // On whole numbers of 32 bits, saturated; a divisor that truncates
        // to 0 is the machine's div/0. The result is whole and below 2^32,
        // so its long form reads back exactly.
        case Op::Mod:
        case Op::IntDiv: {
            const int64_t ib = saturateToInt32(b);
            if (b == 0 || ib == 0) return false;
            const int64_t ia = saturateToInt32(a);
            r = {static_cast<double>(op == Op::Mod ? ia % ib : ia / ib), true, {}};
            break;
        }
        case Op::Eq:
        case Op::Ne:
        case Op::Gt:
        case Op::Ge:
        case Op::Lt:
        case Op::Le: r = {compare(op, a, b) ? 1.0 : 0.0, true, {}}; break;
        default: return false;
    }
    return true;
}

// Writes what Evaluate shows for the program's result at out
// (NumberFormat::kDisplaySize characters); gives the end of the text.
[[gnu::always_inline]] inline char* show(const Entry& result, char* out) {
    if (result.decimal.known) {
        // Shown from the decimal, which does not wait for the double.
        return NumberFormat::cText12(result.decimal.negative, result.decimal.digits, result.decimal.exponent,
                                     result.x, out);
    }
    if (!result.rounded) return NumberFormat::cTextShown(result.x, out);
    if (result.x == 0 || result.x == 1) {
        *out = result.x == 0 ? '0' : '1';  // a comparison's 1 or 0, as a condition gives
        return out + 1;
    }
    return NumberFormat::cText12(result.x, out);
}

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
            if (p.code_.back().op == Op::Mul) p.hasProduct_ = true;
            continue;
        }
        // A name or a "$" text literal; each distinct one is read once.
        const bool literal = t[0] == '$';
        const std::string_view key = literal ? std::string_view(t).substr(1) : std::string_view(t);
        size_t slot = 0;
        while (slot < p.slots_.size() && !(p.slots_[slot].literal == literal && p.slots_[slot].name == key)) ++slot;
        if (slot == p.slots_.size()) {
            Slot s{std::string(key), literal ? std::string(key) : XPEvaluator::nameFallback(t), 0.0, literal};
            s.fixedNumber = TextExtensions::toNumber(s.fixed, s.fixedDecimal);
            p.slots_.push_back(std::move(s));
        }
        if (++depth > kMaxDepth || p.slots_.size() > kMaxDepth) return std::nullopt;
        p.code_.push_back({Op::Value, static_cast<uint16_t>(slot)});
    }
    if (depth != 1) return std::nullopt;
    p.binary_ = p.code_.size() == 3 && p.code_[0].op == Op::Value && p.code_[1].op == Op::Value;
    return p;
}

std::optional<std::string_view> NumericProgram::find(const Slot& s, const NameSource* row, const NameSource* globals) {
    if (s.literal) return std::nullopt;
    std::optional<std::string_view> v;
    if (row != nullptr) v = row->lookupText(s.name);
    if (!v && globals != nullptr) v = globals->lookupText(s.name);
    return v;
}

[[gnu::always_inline]] inline std::optional<std::string_view> NumericProgram::text(size_t slot, uint64_t layout, const NameSource* row,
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

template <class TextOf>
[[gnu::always_inline]] inline std::optional<std::string_view> NumericProgram::runBinary(const TextOf& textOf,
                                                                                      char* buffer) const {
    // Two operands and an operator ("qty * price", "qty > 2").
    const Op op = code_[2].op;
    const size_t l = code_[0].slot;
    const size_t r = code_[1].slot;
    if (op == Op::Mul) {
        // A product of exact decimals is shown from the decimal, which
        // needs neither operand's double nor the product's (see
        // exactProduct); else the product of the numbers read.
        using namespace TextExtensions::reading;
        const Scanned a = scanNumberShortFirst(textOf(l).value_or(std::string_view(slots_[l].fixed)));
        const Scanned b = scanNumberShortFirst(textOf(r).value_or(std::string_view(slots_[r].fixed)));
        uint64_t digits = 0;
        int exponent = 0;
        if (a.count != 0 && b.count != 0 && isExact(a) && isExact(b) &&
            productDecimal(a.digits, a.exponent, b.digits, b.exponent, digits, exponent)) {
            char* const end = NumberFormat::cText12(a.negative != b.negative, digits, exponent, buffer);
            return std::string_view(buffer, static_cast<size_t>(end - buffer));
        }
        // The same operands cannot make an exact product below.
        Entry left{valueOf(a), true, {}};
        if (!apply(op, left, Entry{valueOf(b), true, {}})) return std::nullopt;
        return std::string_view(buffer, static_cast<size_t>(show(left, buffer) - buffer));
    }
    auto number = [&](size_t i) __attribute__((always_inline)) {
        const std::optional<std::string_view> value = textOf(i);
        using namespace TextExtensions::reading;
        return value ? valueOf(scanNumberShortFirst(*value)) : slots_[i].fixedNumber;
    };
    const double a = number(l);
    const double b = number(r);
    if (isComparison(op)) {
        // Its 1 or 0 written at once (as show writes it), without a branch
        // on the outcome.
        *buffer = static_cast<char>('0' + static_cast<int>(compare(op, a, b)));
        return std::string_view(buffer, 1);
    }
    Entry left{a, true, {}};
    if (!apply(op, left, Entry{b, true, {}})) return std::nullopt;
    return std::string_view(buffer, static_cast<size_t>(show(left, buffer) - buffer));
}

template <class TextOf>
[[gnu::noinline]] std::optional<std::string_view> NumericProgram::runStack(const TextOf& textOf,
                                                                           char* buffer) const {
    // Each name's number, and the decimal it was where it read exactly.
    auto operand = [&](size_t i) -> Entry {
        const Slot& s = slots_[i];
        const std::optional<std::string_view> value = textOf(i);
        if (!value) return {s.fixedNumber, true, hasProduct_ ? s.fixedDecimal : TextExtensions::ExactDecimal{}};
        Entry e{0.0, true, {}};
        if (hasProduct_) e.x = TextExtensions::reading::readNumber<true>(*value, &e.decimal);
        else e.x = TextExtensions::reading::readNumber<false>(*value, nullptr);
        return e;
    };
    std::array<Entry, kMaxDepth> values;
    for (size_t i = 0; i < slots_.size(); ++i) values[i] = operand(i);
    std::array<Entry, kMaxDepth> stack;
    size_t top = 0;  // entries in use
    for (const Instr& in : code_) {
        if (in.op == Op::Value) {
            stack[top++] = values[in.slot];
            continue;
        }
        if (in.op == Op::Neg) {
            stack[top - 1] = {-read(stack[top - 1]), false, {}};
            continue;
        }
        if (in.op == Op::Not) {
            stack[top - 1] = {read(stack[top - 1]) == 0 ? 1.0 : 0.0, true, {}};
            continue;
        }
        const Entry& right = stack[--top];
        if (!apply(in.op, stack[top - 1], right)) return std::nullopt;
    }
    return std::string_view(buffer, show(stack[0], buffer) - buffer);
}

template <class TextOf>
[[gnu::always_inline]] inline std::optional<std::string_view> NumericProgram::runAny(const TextOf& textOf,
                                                                                   char* buffer) const {
    if (binary_) return runBinary(textOf, buffer);
    if (code_.size() == 1) {
        // A lone name or literal: its text, in the number display when it
        // passes the numeric test.
        const Slot& s = slots_[code_[0].slot];
        const std::string_view shown = textOf(code_[0].slot).value_or(std::string_view(s.fixed));
        if (!TextExtensions::IsNumeric(shown)) return shown;
        return std::string_view(buffer, NumberFormat::cText12(TextExtensions::toNumber(shown), buffer) - buffer);
    }
    return runStack(textOf, buffer);
}

std::optional<std::string_view> NumericProgram::Run(const NameSource* row, const NameSource* globals,
                                                    char* buffer) const {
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
    return runAny([&](size_t i) __attribute__((always_inline)) { return text(i, layout, row, globals); }, buffer);
}

std::optional<std::string_view> NumericProgram::RunOn(const char* const* data, const size_t* sizes,
                                                      char* buffer) const {
    return runAny(
        [&](size_t i) __attribute__((always_inline)) -> std::optional<std::string_view> {
            if (slots_[i].literal || sizes[i] == kNoValue) return std::nullopt;
            return std::string_view(data[i], sizes[i]);
        },
        buffer);
}

bool NumericProgram::Run(const NameSource* row, const NameSource* globals, std::string& out) const {
    char buffer[NumberFormat::kDisplaySize];
    const std::optional<std::string_view> shown = Run(row, globals, buffer);
    if (!shown) return false;
    out.assign(*shown);
    return true;
}

}  // namespace vornic

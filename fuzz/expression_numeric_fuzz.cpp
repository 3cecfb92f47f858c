// Differential fuzz target for the numeric fast paths of row expressions.
// Each input picks one of three checks:
// - a small program of names, literals, + - * /, mod, div, negation, not
//   and the numeric comparisons, over operand texts of awkward shapes: the fast form
//   (NumericProgram, and EvaluateValue) must show exactly what the stack
//   machine (Evaluate) shows, and decline only where the machine fails;
// - a number text: toNumber, and the short decimal reading where it
//   takes the text, must read it bit for bit as the plain reading does
//   (the scanned span handed to from_chars);
// - a double (a bit pattern, or a decimal near a rounding half): cText,
//   cText12, cTextValue and cTextShown must equal writing the text out
//   with to_chars and reading it back.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "expression/Errors.h"
#include "expression/NumberFormat.h"
#include "expression/NumberReading.h"
#include "expression/NumericProgram.h"
#include "expression/TextExtensions.h"
#include "expression/XPEvaluator.h"

namespace {

using namespace vornic;

// Aborting is what makes the fuzzer report the input and keep it, so a difference between two
// forms ends the run at the first one found.
[[noreturn]] void mismatch(const std::string& what) {
    std::fprintf(stderr, "MISMATCH %s\n", what.c_str());
    std::abort();
}

// Seventeen significant digits tell any two finite doubles apart, and the hex pattern also shows
// what the decimal can't, such as the payload of a NaN.
std::string bits(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g (0x%016llx)", x, static_cast<unsigned long long>(std::bit_cast<uint64_t>(x)));
    return buf;
}

// ---- the plain reading and the written-out display, as they were before
// the fast paths: the references.

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 when i stands at or past the end, so callers may pass the place after a point or an
// exponent sign without checking it first.
size_t digitRun(std::string_view t, size_t i) {
    size_t j = i;
    while (j < t.size() && isDigit(t[j])) ++j;
    return j - i;
}

// Tells which way an out-of-range number went, since from_chars reports too large and too small
// with the same error. It finds the power of ten of the first nonzero digit and adds the written
// exponent. Only the sign of the sum counts, because the caller already knows the value is out of
// range. The text must be the span plainReading scanned: no sign in front and only digits after
// the exponent's sign.
bool overflows(std::string_view number) {
    const size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return false;
    const size_t intLen = std::min(mantissa.find('.'), mantissa.size());
    // For "123.4" the first nonzero digit is at 0 and the integer part is 3 long, giving 2. For
    // "0.001" the digit is at 4 and the integer part is 1 long, giving -3.
    int64_t exponent = first < intLen ? static_cast<int64_t>(intLen - first) - 1 : -static_cast<int64_t>(first - intLen);
    if (e != std::string_view::npos) {
        size_t j = e + 1;
        const bool negative = j < number.size() && number[j] == '-';
        if (j < number.size() && (number[j] == '+' || number[j] == '-')) ++j;
        int64_t written = 0;
        // The cap at a billion keeps an exponent of any number of digits from overflowing the
        // integer, and the sign of the sum still comes out right for texts of the sizes used here.
        for (; j < number.size(); ++j) written = std::min<int64_t>(written * 10 + (number[j] - '0'), 1'000'000'000);
        exponent += negative ? -written : written;
    }
    return exponent > 0;
}

// Walks over blanks, one sign, digits, an optional fraction and an optional exponent, then hands
// the digits onward to from_chars. What follows the number is ignored, so "1.5abc" reads as 1.5.
double plainReading(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    const size_t digitsStart = i;
    const size_t intDigits = digitRun(t, i);
    // An integer digit is required, so ".5" and "+-3" read as zero. This zero is positive even
    // after a minus, while "-0" runs to the end and gives negative zero; checkReading compares
    // bits and sees the difference.
    if (intDigits == 0) return 0.0;
    i += intDigits;
    // The point belongs to the number only with a digit behind it: "1.e5" stops at the point and
    // reads as 1.
    if (i < t.size() && t[i] == '.') {
        const size_t frac = digitRun(t, i + 1);
        if (frac > 0) i += 1 + frac;
    }
    // An exponent without digits is left out of the span, so "1e" and "1e+" read as 1.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        const size_t expDigits = digitRun(t, j);
        if (expDigits > 0) i = j + expDigits;
    }
    double value = 0.0;
    const char* first = t.data() + digitsStart;
    const char* last = t.data() + i;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars leaves value untouched when the number is out of range, so the result is set
    // here: "1e400" becomes infinity and "1e-400" zero.
    if (result.ec == std::errc::result_out_of_range) {
        value = overflows(std::string_view(first, static_cast<size_t>(last - first)))
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    }
    // The sign is put on last because the span starts behind it; from_chars would not take a
    // leading plus. A negative underflow thus gives negative zero.
    return negative ? -value : value;
}

// "1.500" becomes "1.5" and "2.000" becomes "2". Without a point nothing is cut, so "100" keeps
// its zeros. An exponent must be split off first, or its zeros would be cut instead.
void trimDecimals(std::string& text) {
    const size_t point = text.find('.');
    if (point == std::string::npos) return;
    size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0') --end;
    if (end == point + 1) end = point;
    text.resize(end);
}

// The long form (15 significant digits) as to_chars writes it.
std::string writtenLongForm(double x) {
    if (std::isnan(x)) return "NAN";
    // The exponent 999 is beyond the range of a double, so reading this text back gives infinity
    // again.
    if (std::isinf(x)) return x < 0 ? "-1e+999" : "1e+999";
    char buf[40];
    // One digit before the point and 14 after it make the 15. The sign is written separately from
    // the comparison with zero, so negative zero gets no minus.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
    std::string out = x < 0 ? "-" : "";
    out.append(buf, r.ptr);
    // The exponent with its sign and without leading zeros.
    const size_t e = out.find('e');
    // Starts behind the "e" and its sign and always leaves one digit: "e+05" becomes "e+5" and
    // "e+00" becomes "e+0".
    size_t first = e + 2;
    while (first + 1 < out.size() && out[first] == '0') ++first;
    out.erase(e + 2, first - (e + 2));
    return out;
}

// Reference for the short display. The tests build on each other: tiny and huge values leave
// first, so the cast to an integer below only meets magnitudes under 1e10. NaN has no case here,
// and checkDisplay doesn't compare it.
std::string writtenDisplay(double x) {
    const double m = std::fabs(x);
    if (m < 1e-99) return "0";
    if (x >= 1e100) return "INF";
    if (x <= -1e100) return "-INF";
    if (m < 1e10 && x == std::trunc(x)) {
        char buf[24];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x)).ptr);
    }
    // The mantissa is trimmed apart from the exponent, so that a zero ending the exponent, as in
    // "e+20", is not lost.
    if (m >= 1e10 || m < 1e-9) {
        const std::string s = NumberFormat::format(x, "-0.000000000e");
        const size_t e = s.find('e');
        std::string mantissa = s.substr(0, e);
        trimDecimals(mantissa);
        return mantissa + s.substr(e);
    }
    std::string s = NumberFormat::format(x, "-0.000000000");
    // The limit counts the sign and the point, and the text is cut, not rounded:
    // "1234567890.500000000" becomes "1234567890." and then loses its point.
    if (s.size() > 11) {
        s.resize(11);
        if (s.back() == '.') s.pop_back();
    }
    if (s.find('.') != std::string::npos) trimDecimals(s);
    return s;
}

// ---- generators

std::string digits(FuzzedDataProvider& in, size_t count) {
    std::string s;
    // Once the input is used up the provider returns the lower bound, so the remaining digits are
    // zeros.
    for (size_t i = 0; i < count; ++i) s.push_back(static_cast<char>('0' + in.ConsumeIntegralInRange(0, 9)));
    return s;
}

// A decimal near a rounding half: the digits up to the deciding place,
// then 5, maybe more digits; or a value written with 15 to 17 digits.
std::string nearHalf(FuzzedDataProvider& in) {
    std::string s = digits(in, in.ConsumeIntegralInRange<size_t>(1, 17));
    s.push_back('5');
    // Nothing added leaves an exact tie in decimal; zeros and a 1 put the text just above it;
    // three random digits land at or above it.
    if (in.ConsumeBool()) s += in.ConsumeBool() ? std::string(in.ConsumeIntegralInRange<size_t>(1, 6), '0') + "1" : digits(in, 3);
    // The point placed anywhere, or an exponent.
    const size_t point = in.ConsumeIntegralInRange<size_t>(0, s.size());
    // With the digits "1235", place 2 gives "12.35" and place 0 gives "0." with up to ten zeros
    // before them. A place at the end leaves a whole number.
    if (point > 0 && point < s.size()) s.insert(point, 1, '.');
    else if (point == 0) s = "0." + std::string(in.ConsumeIntegralInRange<size_t>(0, 10), '0') + s;
    if (in.ConsumeBool()) s += "e" + std::to_string(in.ConsumeIntegralInRange(-30, 30));
    return s;
}

// Mode 0 writes the shortest text that reads back as the same double; modes 1 to 3 write up to 15,
// 16 or 17 significant digits, where the first two may read back as a neighbour.
std::string writtenDouble(double x, int mode) {
    char buf[64];
    if (mode == 0) return std::string(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 14 + mode).ptr);
}

// The fixed and the random texts return at once and stay as they are; the other shapes go on to
// get an exponent, a sign, blanks or a tail.
std::string operandText(FuzzedDataProvider& in) {
    static const char* const kFixed[] = {
        "",       " ",     "1e+999",  "-1e+999", "NAN",   "nan",   "INF",   "-0",    "0",     "0x1F",  "abc",
        "1,5",    "1e",    "1.",      ".5",      "--3",   "+-3",   "1e-400", "1e400", "9007199254740993",
        "18446744073709551617",      "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
        "99999999999999.95",         "0.0000000005", "9999999999.5", "8388607.9999999995", "1e22", "1e23",
        "123456789012345678901234567890", "0.1", "0.3333333333333333", "-2.675", "1e-99", "1e100",
    };
    std::string s;
    switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: return kFixed[in.ConsumeIntegralInRange<size_t>(0, std::size(kFixed) - 1)];
        case 1: s = nearHalf(in); break;
        case 2: s = writtenDouble(std::bit_cast<double>(in.ConsumeIntegral<uint64_t>()), in.ConsumeIntegralInRange(0, 3)); break;
        case 3: {
            // Integers and decimals of many digits, leading zeros kept.
            s = digits(in, in.ConsumeIntegralInRange<size_t>(1, 25));
            if (in.ConsumeBool()) s += "." + digits(in, in.ConsumeIntegralInRange<size_t>(0, 25));
            break;
        }
        case 4: s = std::to_string(in.ConsumeIntegralInRange(-1000, 1000)); break;
        case 5: s = in.ConsumeRandomLengthString(24); return s;
        default: {
            s = digits(in, in.ConsumeIntegralInRange<size_t>(1, 4)) + "." + digits(in, 2);
            break;
        }
    }
    // Exponent, signs and blanks around it.
    if (in.ConsumeIntegralInRange(0, 5) == 0) {
        // The text may already carry an exponent from nearHalf or writtenDouble. "1e5e3" is wanted
        // too: the reading stops at the second "e".
        s += in.ConsumeBool() ? "e" : "E";
        const int sign = in.ConsumeIntegralInRange(0, 2);
        if (sign == 1) s += "+";
        if (sign == 2) s += "-";
        // The bound of 25 stays among ordinary values, while 400 reaches past both ends of a
        // double's range.
        s += std::to_string(in.ConsumeIntegralInRange(0, in.ConsumeBool() ? 25 : 400));
    }
    switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0: s = "-" + s; break;
        case 1: s = "+" + s; break;
        case 2: s = " " + s; break;
        case 3: s = "\t-" + s; break;
        default: break;
    }
    if (in.ConsumeIntegralInRange(0, 7) == 0) s += in.ConsumeBool() ? " " : "x";
    return s;
}

// Builds a random tree as text, adding parentheses only for kind 2, so grouping is otherwise up to
// the compiler's precedence. Kinds 3 and 4 both make a binary operation. From depth 5 on only
// leaves are made, which bounds the text at 32 of them.
std::string expressionText(FuzzedDataProvider& in, int depth) {
    // checkProgram supplies a, b and c in the row and g in the globals; "missing" and "nix" are in
    // neither and exercise names that aren't found.
    static const char* const kLeaves[] = {"a", "b", "c", "g", "missing", "0", "2", "0.1", "1.5", "-3", "1e3", "nix"};
    static const char* const kBinary[] = {" + ", " - ", " * ", " / ", " = ",  " != ",
                                          " > ", " >= ", " < ", " <= ", " mod ", " div "};
    const int kind = depth >= 5 ? 0 : in.ConsumeIntegralInRange(0, 5);
    if (kind == 5) return "not " + expressionText(in, depth + 1);
    if (kind == 0) {
        if (in.ConsumeIntegralInRange(0, 9) == 0) return "\"" + operandText(in) + "\"";
        return kLeaves[in.ConsumeIntegralInRange<size_t>(0, std::size(kLeaves) - 1)];
    }
    if (kind == 1) return "-" + expressionText(in, depth + 1);
    if (kind == 2) return "(" + expressionText(in, depth + 1) + ")";
    // Drawn in its own statement, so the left operand takes its input bytes before the operator
    // and the right operand take theirs.
    const std::string left = expressionText(in, depth + 1);
    return left + kBinary[in.ConsumeIntegralInRange<size_t>(0, std::size(kBinary) - 1)] + expressionText(in, depth + 1);
}

// ---- the checks

std::string outcome(XPEvaluator& xp, const TextDict& row, const TextDict& globals, bool fast) {
    // Failures become text, so that two forms agree only if they fail with the same kind, number
    // and message.
    try {
        return fast ? xp.EvaluateValue(&row, &globals) : xp.Evaluate(&row, &globals);
    } catch (const XPError& e) {
        return "error " + std::to_string(e.number()) + " " + e.what();
    } catch (const OutOfBoundsError& e) {
        return std::string("out of bounds ") + e.what();
    }
}

void checkProgram(FuzzedDataProvider& in) {
    const std::string expression = expressionText(in, 0);
    const TextDict row = {{"a", operandText(in)}, {"b", operandText(in)}, {"c", operandText(in)}};
    const TextDict globals = {{"g", operandText(in)}};
    XPEvaluator xp;
    try {
        xp.compile(expression);
    } catch (const XPError&) {
        // Text that does not compile has no result to compare.
        return;
    }
    const std::string general = outcome(xp, row, globals, false);
    const std::string viaValue = outcome(xp, row, globals, true);
    std::string viaText;
    // These error texts must stay letter for letter those of outcome, since they are compared with
    // its result.
    try {
        viaText = xp.EvaluateText(&row, &globals);
    } catch (const XPError& e) {
        viaText = "error " + std::to_string(e.number()) + " " + e.what();
    } catch (const OutOfBoundsError& e) {
        viaText = std::string("out of bounds ") + e.what();
    }
    // A lambda, so the operands are put together only when a mismatch is reported.
    const auto context = [&] {
        return expression + " a=\"" + row.find("a")->c_str() + "\" b=\"" + row.find("b")->c_str() + "\" c=\"" +
               row.find("c")->c_str() + "\" g=\"" + globals.find("g")->c_str() + "\"";
    };
    if (viaValue != general) mismatch("EvaluateValue \"" + viaValue + "\" machine \"" + general + "\" " + context());
    if (viaText != general) mismatch("EvaluateText \"" + viaText + "\" machine \"" + general + "\" " + context());
    const std::optional<NumericProgram> fast = NumericProgram::From(xp.rpn());
    if (!fast) return;
    std::string shown = "(declined)";
    // Declining is accepted only where the machine's outcome begins with "error "; a normal value
    // or an "out of bounds" outcome counts as a mismatch.
    if (fast->Run(&row, &globals, shown)) {
        if (shown != general) mismatch("fast \"" + shown + "\" machine \"" + general + "\" " + context());
    } else if (general.rfind("error ", 0) != 0) {
        mismatch("fast declined, machine gave \"" + general + "\" " + context());
    }
}

void checkReading(FuzzedDataProvider& in) {
    const std::string text = in.ConsumeBool() ? operandText(in) : in.ConsumeRandomLengthString(40);
    const double fast = TextExtensions::toNumber(text);
    const double plain = plainReading(text);
    // Compared as bits because == would take 0.0 and -0.0 as equal and a NaN as different from
    // itself.
    if (std::bit_cast<uint64_t>(fast) != std::bit_cast<uint64_t>(plain)) {
        mismatch("toNumber(\"" + text + "\") = " + bits(fast) + ", plain reading " + bits(plain));
    }
    // The word-at-a-time reading of short decimals reads the same or declines.
    double shortReading = 0;
    if (TextExtensions::reading::readShortDecimal(text, shortReading) &&
        std::bit_cast<uint64_t>(shortReading) != std::bit_cast<uint64_t>(plain)) {
        mismatch("readShortDecimal(\"" + text + "\") = " + bits(shortReading) + ", plain reading " + bits(plain));
    }
}

double someDouble(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        // Any bit pattern can come up, including NaN, the infinities and subnormals.
        case 0: return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
        case 1: {
            // A decimal near a half, nudged by a few ulps either way.
            double x = plainReading(nearHalf(in));
            // steps runs toward zero from either side and its sign gives the direction: -2 moves
            // two doubles down, 3 moves three up.
            for (int steps = in.ConsumeIntegralInRange(-3, 3); steps != 0; steps += steps < 0 ? 1 : -1) {
                x = std::nextafter(x, steps < 0 ? -HUGE_VAL : HUGE_VAL);
            }
            return in.ConsumeBool() ? -x : x;
        }
        case 2: {
            // Products and quotients of prices, as extend computes them.
            const double a = plainReading(digits(in, in.ConsumeIntegralInRange<size_t>(1, 5)) + "." + digits(in, 2));
            const double b = plainReading(digits(in, in.ConsumeIntegralInRange<size_t>(1, 3)));
            // b can be "000"; a is then used as it is instead of dividing by zero.
            return in.ConsumeBool() ? a * b : (b != 0 ? a / b : a);
        }
        case 3: return plainReading(operandText(in));
        default: {
            // Around the decision boundaries of the display and the rounding.
            static const double kEdges[] = {1e-99, 1e-9, 1e10, 1e14, 1e15, 1e100, 8388608.0, 0.5, 1e-320};
            double x = kEdges[in.ConsumeIntegralInRange<size_t>(0, std::size(kEdges) - 1)];
            for (int steps = in.ConsumeIntegralInRange(-4, 4); steps != 0; steps += steps < 0 ? 1 : -1) {
                x = std::nextafter(x, steps < 0 ? 0.0 : HUGE_VAL);
            }
            return in.ConsumeBool() ? -x : x;
        }
    }
}

// The display of a decimal the caller knows (a product of decimals) against
// the written display of its nearest double.
void checkDecimalDisplay(FuzzedDataProvider& in) {
    // Powers of ten up to 1e22 are exact as doubles, and so is d with its 15 digits at most. The
    // single division or multiplication therefore rounds once and gives the double nearest the
    // decimal: d 12345 with exponent -2 is 12345 / 100, or 123.45. A wider range of exponents
    // would lose this and run past the table.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const uint64_t d = in.ConsumeIntegralInRange<uint64_t>(1, 999'999'999'999'999);
    const int exponent = in.ConsumeIntegralInRange(-22, 22);
    const bool negative = in.ConsumeBool();
    const double magnitude = exponent < 0 ? static_cast<double>(d) / kPow10[-exponent]
                                          : static_cast<double>(d) * kPow10[exponent];
    const double v = negative ? -magnitude : magnitude;
    char text[NumberFormat::kDisplaySize];
    const std::string shown(text, NumberFormat::cText12(negative, d, exponent, text));
    if (shown != writtenDisplay(v)) {
        mismatch("cText12 of " + std::string(negative ? "-" : "") + std::to_string(d) + "e" + std::to_string(exponent) +
                 " \"" + shown + "\" written \"" + writtenDisplay(v) + "\"");
    }
}

void checkDisplay(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
        checkDecimalDisplay(in);
        return;
    }
    const double x = someDouble(in);
    const std::string shown = NumberFormat::cText12(x);
    if (!std::isnan(x) && shown != writtenDisplay(x)) {
        mismatch("cText12(" + bits(x) + ") \"" + shown + "\" written \"" + writtenDisplay(x) + "\"");
    }
    const std::string longForm = writtenLongForm(x);
    if (NumberFormat::cText(x) != longForm) {
        mismatch("cText(" + bits(x) + ") \"" + NumberFormat::cText(x) + "\" written \"" + longForm + "\"");
    }
    // toNumber is itself held against plainReading in checkReading, so it can serve as the
    // reference here.
    const double readBack = TextExtensions::toNumber(longForm);
    const double value = NumberFormat::cTextValue(x);
    // The value must be x after rounding to 15 digits: 0.30000000000000004 is written as
    // 3.00000000000000e-1 and has to come back as 0.3.
    if (std::bit_cast<uint64_t>(value) != std::bit_cast<uint64_t>(readBack)) {
        mismatch("cTextValue(" + bits(x) + ") = " + bits(value) + ", \"" + longForm + "\" reads " + bits(readBack));
    }
    // The display is taken from the value read back, not from x, because the rounding to 15 digits
    // comes first and can change the shorter text. A long form that isn't numeric is shown as it
    // stands.
    const std::string expected = TextExtensions::IsNumeric(longForm) ? writtenDisplay(readBack) : longForm;
    if (NumberFormat::cTextShown(x) != expected) {
        mismatch("cTextShown(" + bits(x) + ") \"" + NumberFormat::cTextShown(x) + "\" expected \"" + expected + "\"");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Two of the four values go to the program check, giving it half of the draws.
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
        case 1: checkProgram(in); break;
        case 2: checkReading(in); break;
        default: checkDisplay(in); break;
    }
    return 0;
}

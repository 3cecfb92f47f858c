// The column aggregates: collecting values, the eleven built-in reductions,
// the custom reduction through a user-function body, and the aggregates'
// own twelve-decimal number display.
#include "Accumulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "NumberFormat.h"
#include "base/RunControl.h"
#include "TextExtensions.h"
#include "XPCompiledFunction.h"

namespace vornic {

namespace {

double numberOf(std::string_view value) { return TextExtensions::toNumber(value); }

bool textBefore(const std::string& a, const std::string& b) {
    return TextExtensions::CaseSensitiveOrder(a, b) < 0;
}

// The pattern "-0.############": up to twelve decimals, each written only
// when significant. A double carries 15 significant decimal digits; the
// digits after them are noise of the binary form (123456.789 would show as
// 123456.789000000004), so the decimals stop there.
std::string significantDecimals(double x) {
    const double a = std::fabs(x);
    int decimals = 12;
    if (a >= 1) {
        const int integerDigits = static_cast<int>(std::floor(std::log10(a))) + 1;
        decimals = std::clamp(15 - integerDigits, 0, 12);
    }
    return NumberFormat::format(x, std::string("-0.") + std::string(static_cast<size_t>(decimals), '#'));
}

}  // namespace

Accumulator::Accumulator(std::string method) : method_(std::move(method)) {
    if (method_ == "count") running_ = Running::Count;
    else if (method_ == "sum" || method_ == "avg") running_ = Running::Sum;
}

Accumulator::Accumulator(std::string label, std::string source, int64_t offset)
    : method_("custom"), source_(std::move(source)), offset_(offset), label_(std::move(label)) {}

void Accumulator::Add(std::string_view value) {
    if (value.empty()) return;
    switch (running_) {
        case Running::Count:
            ++total_.count;
            return;
        case Running::Sum:
            AddNumber(numberOf(value));
            return;
        case Running::None:
            list_.emplace_back(value);
            return;
    }
}

Accumulator Accumulator::Clone() const {
    if (method_ == "custom") return Accumulator(label_, source_, offset_);
    return Accumulator(method_);
}

std::string Accumulator::Reduce() {
    if (method_ == "count") return pCount();
    if (method_ == "sum") return pSum();
    if (method_ == "avg") return pAvg();
    if (method_ == "min") return pMin();
    if (method_ == "max") return pMax();
    if (method_ == "median") return pMedian();
    if (method_ == "mins") return pMinS();
    if (method_ == "maxs") return pMaxS();
    if (method_ == "medians") return pMedianS();
    if (method_ == "stddev") return pStdDev();
    if (method_ == "concat") return pConcat();
    if (method_ == "custom") return pCustom();
    return {};
}

std::string Accumulator::ReduceTotal(const RunningTotal& t) const {
    Accumulator reduced(method_);
    reduced.total_ = t;
    return reduced.Reduce();
}

std::string Accumulator::pCount() const { return std::to_string(total_.count); }

std::string Accumulator::pSum() const { return cText12(total_.sum); }

std::string Accumulator::pAvg() const {
    if (total_.count == 0) return {};
    return cText12(total_.sum / static_cast<double>(total_.count));
}

std::string Accumulator::pMin() const {
    if (list_.empty()) return {};
    double m = numberOf(list_.front());
    for (const std::string& v : list_) {
        const double x = numberOf(v);
        if (m > x) m = x;
        yieldPoint();
    }
    return cText12(m);
}

std::string Accumulator::pMax() const {
    if (list_.empty()) return {};
    double m = numberOf(list_.front());
    for (const std::string& v : list_) {
        const double x = numberOf(v);
        if (x > m) m = x;
        yieldPoint();
    }
    return cText12(m);
}

std::string Accumulator::pMedian() const {
    if (list_.empty()) return {};
    std::vector<double> numbers;
    numbers.reserve(list_.size());
    for (const std::string& v : list_) {
        numbers.push_back(numberOf(v));
        yieldPoint();
    }
    std::stable_sort(numbers.begin(), numbers.end());
    const size_t n = numbers.size();
    if (n % 2 == 1) return cText12(numbers[(n - 1) / 2]);
    return cText12((numbers[n / 2 - 1] + numbers[n / 2]) / 2);
}

// mins and maxs keep the earliest of equal values: only a strictly smaller
// (larger) value replaces the one held.
std::string Accumulator::pMinS() const {
    if (list_.empty()) return {};
    const std::string* m = &list_.front();
    for (const std::string& v : list_) {
        if (TextExtensions::CaseSensitiveOrder(v, *m) < 0) m = &v;
        yieldPoint();
    }
    return *m;
}

std::string Accumulator::pMaxS() const {
    if (list_.empty()) return {};
    const std::string* m = &list_.front();
    for (const std::string& v : list_) {
        if (TextExtensions::CaseSensitiveOrder(v, *m) > 0) m = &v;
        yieldPoint();
    }
    return *m;
}

// The lower of the two middle values for an even count, never a mean.
std::string Accumulator::pMedianS() {
    if (list_.empty()) return {};
    std::stable_sort(list_.begin(), list_.end(), textBefore);
    const size_t n = list_.size();
    return n % 2 == 1 ? list_[(n - 1) / 2] : list_[n / 2 - 1];
}

// The population standard deviation from one pass of sums. Rounding can make
// the variance a little negative (three values 0.1): it is taken as 0, so
// the result is never the square root of a negative number.
std::string Accumulator::pStdDev() const {
    if (list_.empty()) return {};
    double total = 0;
    double squares = 0;
    for (const std::string& v : list_) {
        const double x = numberOf(v);
        total = total + x;
        squares = squares + x * x;
        yieldPoint();
    }
    const double n = static_cast<double>(list_.size());
    const double a = squares / n;
    const double b = ((total / n) * total) / n;
    double variance = a - b;
    if (std::isnan(variance)) {
        // An infinite value leaves infinity minus infinity; the spread of
        // such a group is infinite, never "no number".
        variance = std::numeric_limits<double>::infinity();
    } else if (variance < 0) {
        variance = 0;  // rounding can leave a tiny negative difference
    }
    return cText12(std::sqrt(variance));
}

std::string Accumulator::pConcat() const {
    std::string out;
    for (const std::string& v : list_) out += v;
    return out;
}

// The body is compiled now, for this one reduction, with built-ins only.
std::string Accumulator::pCustom() {
    XPCompiledFunction body(label_, source_, offset_, true, nullptr);
    body.fndict = functions;
    return body.DoRunAggregator(list_);
}

std::string Accumulator::cText12(double x) {
    const double a = std::fabs(x);
    if (a > 1e13 || a < 1e-11) return NumberFormat::format(x, "-0.000000000000e");
    std::string s = significantDecimals(x);
    if (s.size() > 12) {
        // Round at the thirteenth decimal, then write again.
        s = significantDecimals(std::nearbyint(x * 1e13) / 1e13);
    }
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace vornic

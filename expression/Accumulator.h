// One aggregate of one column over one group of a grouped projection: the
// values are collected by Add (as text, or as a running count and sum for
// count, sum and avg) and reduced once by Reduce, by one of
// the built-in methods (count, sum, avg, min, max, median, mins, maxs,
// medians, stddev, concat) or by a custom aggregate body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "XPFunction.h"

namespace vornic {

class Accumulator {
public:
    // A built-in method by name; any other name reduces to the empty text.
    explicit Accumulator(std::string method);
    // A custom aggregate: body lines joined by line feeds, labelled from
    // offset as a user function's are. Compiled when reduced.
    Accumulator(std::string label, std::string source, int64_t offset);

    // Collects a value; the empty text is skipped.
    void Add(std::string_view value);
    // Whether the method reads its values only as numbers (sum, avg). Then
    // AddNumber(TextExtensions::toNumber(v)) collects a value v that is not
    // empty as Add(v) does, so a caller can read a value that several
    // aggregates take only once.
    bool takesNumbers() const noexcept { return running_ == Running::Sum; }
    void AddNumber(double x) noexcept { total_.add(x); }

    // All that count, sum and avg keep of their values. A caller with many
    // groups may keep one per group instead of a whole accumulator (16
    // bytes, not some 200) and reduce it with ReduceTotal: add(number) for
    // sum and avg as AddNumber, ++count for count as Add.
    struct RunningTotal {
        size_t count = 0;
        double sum = 0;
        void add(double x) noexcept {
            // The same additions in the same order as a sum over the list.
            ++count;
            sum = x + sum;
        }
    };
    bool keepsRunningTotal() const noexcept { return running_ != Running::None; }
    // What Reduce gives once values with running total t are collected;
    // for a method that keeps a running total.
    std::string ReduceTotal(const RunningTotal& t) const;

    // The aggregate of the collected values. "medians" reorders them and
    // "custom" consumes them, so call it once.
    std::string Reduce();

    // A fresh accumulator of the same method (and body), with no values.
    Accumulator Clone() const;

    const std::string& method() const { return method_; }

    // Carried for custom aggregates; their bodies call built-ins only.
    FunctionDict functions;

private:
    std::string pCount() const;
    std::string pSum() const;
    std::string pAvg() const;
    std::string pMin() const;
    std::string pMax() const;
    std::string pMedian() const;
    std::string pMinS() const;
    std::string pMaxS() const;
    std::string pMedianS();
    std::string pStdDev() const;
    std::string pConcat() const;
    std::string pCustom();

    // The aggregates' own number display: up to twelve decimals, scientific
    // above 1e13 and below 1e-11 in magnitude (zero included).
    static std::string cText12(double x);

    // count, sum and avg keep a running count and sum instead of the list:
    // a grouped projection of a million rows then holds no million texts.
    enum class Running : uint8_t { None, Count, Sum };
    Running running_ = Running::None;
    RunningTotal total_;
    std::vector<std::string> list_;
    std::string method_;
    std::string source_;
    int64_t offset_ = 0;
    std::string label_;
};

}  // namespace vornic

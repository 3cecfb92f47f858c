// The fixed-width text table: column widths in characters, the rule, the
// filled name and row lines.
#include "TextTable.h"

#include <vector>

#include "base/RunControl.h"
#include "base/Saturate.h"
#include "base/Utf8.h"
#include "expression/TextExtensions.h"

namespace vornic {

namespace {

// Appends text filled with blanks to width characters.
void appendFilled(std::string& out, std::string_view text, int64_t width) {
    out += text;
    const int64_t fill = width - static_cast<int64_t>(utf8::length(text));
    if (fill > 0) out.append(static_cast<size_t>(fill), ' ');
}

}  // namespace

std::string Print(const Relation& r) {
    const Header& header = *r.header;
    const size_t n = header.size();

    // Widths are doubles, as their sum is taken with Sum; every one is a
    // whole number of characters.
    std::vector<double> widths(n);
    for (size_t c = 0; c < n; ++c) {
        widths[c] = static_cast<double>(utf8::length(header[c]));
        yieldPoint();
    }
    for (const TupleRef& row : r.tuples) {
        for (size_t c = 0; c < n; ++c) {
            const double length = static_cast<double>(utf8::length(row->ValueIn(header, c)));
            if (length > widths[c]) widths[c] = length;
        }
        yieldPoint();
    }

    const int64_t ruleLength = saturateToInt64(ArrayExtensions::Sum(widths) + static_cast<double>(n) - 1.0);
    std::string out = TextExtensions::Repeat("\u2500", ruleLength);
    out += '\n';
    for (size_t c = 0; c < n; ++c) {
        if (c > 0) out += ' ';
        appendFilled(out, header[c], saturateToInt64(widths[c]));
    }
    for (const TupleRef& row : r.tuples) {
        out += '\n';
        for (size_t c = 0; c < n; ++c) {
            if (c > 0) out += ' ';
            appendFilled(out, row->ValueIn(header, c), saturateToInt64(widths[c]));
        }
        yieldPoint();
    }
    return out;
}

double ArrayExtensions::Sum(std::span<const double> values) {
    double total = 0;
    for (double v : values) {
        total += v;
        yieldPoint();
    }
    return total;
}

}  // namespace vornic

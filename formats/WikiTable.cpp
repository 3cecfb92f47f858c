// The wikitext data table: row selection by the limit, the heading from
// labels, and cells through the column formats.
#include "WikiTable.h"

#include <cmath>
#include <vector>

#include "ColumnFormats.h"
#include "base/RunControl.h"
#include "base/Saturate.h"
#include "expression/TextExtensions.h"

namespace vornic {

namespace {

// Store positions [first, last] to print, both included.
struct RowRange {
    int64_t first;
    int64_t last;
};

// The limit rule, compared in floating point as a user's fractional or huge
// limit demands: a relation of |L| + 1 rows or fewer is printed whole.
RowRange selectRows(int64_t count, std::string_view limit) {
    const double L = TextExtensions::toNumber(limit);
    const double lastIndex = static_cast<double>(count) - 1.0;
    if (L > 0 && lastIndex > L) return {0, saturateToInt64(std::trunc(L - 1.0))};
    if (L < 0 && lastIndex > -L) return {saturateToInt64(std::trunc(lastIndex + L + 1.0)), count - 1};
    return {0, count - 1};
}

constexpr std::string_view kAlignRight = "align=\"right\"  | ";

}  // namespace

std::string ToHTML(const Relation& r, std::string_view limit) {
    const Header& header = *r.header;
    const size_t columns = header.size();

    // Each column's format, looked up once; an empty format shows raw values.
    std::vector<const std::string*> formatOf(columns, nullptr);
    for (size_t c = 0; c < columns; ++c) {
        const std::string* f = r.formats.find(header[c]);
        if (f != nullptr && !f->empty()) formatOf[c] = f;
    }

    const RowRange range = selectRows(r.Cardinality(), limit);
    std::string out;
    out.reserve(64 + static_cast<size_t>(range.last - range.first + 1) * (8 + columns * 12));
    out += "{| class=\"datatable\" \n|-\n! ";
    for (size_t c = 0; c < columns; ++c) {
        if (c > 0) out += " !! ";
        const std::string* label = r.labels.find(header[c]);
        out += label != nullptr ? *label : header[c];
        yieldPoint();
    }
    out += '\n';

    int64_t position = 0;
    for (const TupleRef& row : r.tuples) {
        if (position > range.last) break;
        if (position++ < range.first) continue;
        out += "|-\n| ";
        for (size_t c = 0; c < columns; ++c) {
            if (c > 0) out += " || ";
            const std::string_view value = row->ValueIn(header, c);
            if (formatOf[c] != nullptr) {
                out += kAlignRight;
                out += format2(TextExtensions::toNumber(value), *formatOf[c]);
            } else {
                out += value;
            }
        }
        out += '\n';
        yieldPoint();
    }
    out += "|}\n\n";
    return out;
}

}  // namespace vornic

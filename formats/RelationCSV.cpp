// The CSV writer: numbers bare, every other value quoted; and assigning a
// CSV text, which hands its lines to the CSV reader.
#include "ColumnFormats.h"
#include "CsvReader.h"
#include "RelationText.h"
#include "base/RunControl.h"
#include "expression/TextExtensions.h"
#include "relation/RowFreer.h"
#include "relation/YieldingGrowth.h"
#include "relation/TextRules.h"
#include "text_internal.h"

namespace vornic {

std::string CSV(const Relation& r) {
    const Header& header = *r.header;
    const size_t columns = header.size();
    const auto formatOf = text_internal::columnFormats(r);

    std::string out;
    RowFreer::TextGuard guard(out);
    for (size_t c = 0; c < columns; ++c) {
        MakeRoom(out, header[c].size() + 1);
        if (c > 0) out += ',';
        out += header[c];
    }
    std::string formatted;
    for (const TupleRef& row : r.tuples) {
        out += '\n';
        for (size_t c = 0; c < columns; ++c) {
            if (c > 0) out += ',';
            std::string_view value = row->ValueIn(header, c);
            // The numeric test sees the value as written, after its format.
            if (formatOf[c] != nullptr) {
                formatted = format2(TextExtensions::toNumber(value), *formatOf[c]);
                value = formatted;
            }
            // Room for the value quoted with every quote doubled, its
            // separator and the line end before it.
            MakeRoom(out, 2 * value.size() + 4);
            if (TextExtensions::IsNumeric(value)) {
                out += value;
                continue;
            }
            out += '"';
            for (char ch : value) {
                if (ch == '"') out += '"';
                out += ch;
            }
            out += '"';
        }
        yieldPoint();
    }
    guard.release();
    return out;
}

void AssignCSV(Relation& r, std::string_view text) {
    std::string normalised;
    std::vector<std::string> lines;
    for (std::string_view line : splitAt(text_internal::withUnixLineEnds(text, normalised), '\n')) {
        lines.emplace_back(line);
    }
    SetCSV(r, lines, false);
}

}  // namespace vornic

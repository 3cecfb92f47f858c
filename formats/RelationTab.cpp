// The tab-separated relation text, both directions.
#include <algorithm>

#include "ColumnFormats.h"
#include "RelationText.h"
#include "base/RunControl.h"
#include "expression/TextExtensions.h"
#include "relation/RowFreer.h"
#include "relation/RowLoader.h"
#include "relation/YieldingGrowth.h"
#include "relation/TextRules.h"
#include "text_internal.h"

namespace vornic {

// Each row writes its line feed before its values, so the text ends without one and a relation
// with no rows gives the header line alone.
std::string Tab(const Relation& r) {
    const Header& header = *r.header;
    const size_t columns = header.size();
    const auto formatOf = text_internal::columnFormats(r);

    std::string out;
    RowFreer::TextGuard guard(out);
    for (size_t c = 0; c < columns; ++c) {
        MakeRoom(out, header[c].size() + 1);
        if (c > 0) out += '\t';
        out += header[c];
    }
    for (const TupleRef& row : r.tuples) {
        out += '\n';
        for (size_t c = 0; c < columns; ++c) {
            if (c > 0) out += '\t';
            const std::string_view value = row->ValueIn(header, c);
            if (formatOf[c] != nullptr) {
                const std::string formatted = format2(TextExtensions::toNumber(value), *formatOf[c]);
                // The tab or line feed that comes after this value is appended without a MakeRoom
                // of its own, so its room is asked for here.
                MakeRoom(out, formatted.size() + 2);
                out += formatted;
            } else {
                MakeRoom(out, value.size() + 2);
                out += value;
            }
        }
        yieldPoint();
    }
    guard.release();
    return out;
}

void AssignTab(Relation& r, std::string_view input) {
    std::string normalised;
    // The field names, lines and values below are views into this text, so its storage must stay
    // unchanged while they are in use.
    const std::string_view text = text_internal::withUnixLineEnds(input, normalised);

    r.header = Header::Empty();
    r.tuples.RemoveAll();

    // Without a line feed the whole text is the header: substr takes npos as "to the end", and the
    // row loop never runs.
    size_t lineEnd = text.find('\n');
    const auto names = splitAt(text.substr(0, lineEnd), '\t');
    const size_t fieldCount = names.size();
    // The first field that cleans to a name already taken: without the
    // check, its row values would have no column to go to.
    std::string repeated;
    for (std::string_view field : names) {
        const std::string name = Relation::CleanColumn(field);
        // The lookup has to come before AddColumn, after which the name would always be found. An
        // empty name is left to AddColumn.
        if (repeated.empty() && !name.empty() && r.header->contains(name)) repeated = name;
        r.AddColumn(name);
        yieldPoint();
    }

    std::vector<std::string_view> values(fieldCount);
    size_t expected = 0;
    if (lineEnd != std::string_view::npos) {
        // A text of a header line alone may repeat a name, since it has no row values to place.
        if (!repeated.empty()) throw RelationError("TXT duplicate column " + repeated, 121);
        // Every line feed starts a row, even a final one: "a\tb\n1\t2\n" counts 2, the second row
        // holding two empty values.
        expected = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        r.tuples.Reserve(expected);
    }
    // The rows go to the store as they come, their repeats dropped once
    // all are in (RowLoader).
    RowLoader loader(r.tuples, expected);
    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 1;
        lineEnd = text.find('\n', start);
        const std::string_view line = text.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        // Fields past the header's count are dropped; missing ones are empty.
        for (size_t i = 0, from = 0; i < fieldCount; ++i) {
            // A start equal to the line's size is still a field, the empty one after a last tab;
            // only size + 1 means the line is used up. For "x\t" and three columns, from goes 0,
            // 2, 3: "x", an empty field, then a missing one.
            if (from > line.size()) {
                // values is reused for every line, so a missing field must be cleared or it would
                // keep the previous row's value.
                values[i] = {};
                continue;
            }
            const size_t tab = line.find('\t', from);
            values[i] = line.substr(from, tab == std::string_view::npos ? tab : tab - from);
            from = tab == std::string_view::npos ? line.size() + 1 : tab + 1;
        }
        uint64_t hash;
        TupleRef row = Tuple::Make(r.header, values, hash);
        loader.add(std::move(row), hash);
        yieldPoint();
    }
    loader.finish();
}

}  // namespace vornic

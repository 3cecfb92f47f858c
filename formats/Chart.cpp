// The chart tag: its kind and options, the id, labels and series.
#include "Chart.h"

#include <cmath>
#include <vector>

#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "base/Utf8.h"
#include "expression/builtins/SharedRandom.h"

namespace vornic {

namespace {

// The first character upper case, the others lower case ("bAR" -> "Bar").
std::string titleCase(std::string_view word) {
    if (word.empty()) return {};
    size_t next = 0;
    utf8::decode(word, next);
    return CaseMapping::upper(word.substr(0, next)) + CaseMapping::lower(word.substr(next));
}

}  // namespace

std::string ToChart(const Relation& r, std::string_view spec) {
    const std::string_view trimmed = CaseMapping::trim(spec);
    std::string_view kind = "line";
    std::string_view options = spec;  // blank options are kept whole
    if (!trimmed.empty()) {
        const size_t blank = trimmed.find(' ');
        kind = trimmed.substr(0, blank);
        options = blank == std::string_view::npos ? std::string_view() : trimmed.substr(blank + 1);
    }

    // The id is drawn before the check, so a failing call still draws one.
    const auto id = static_cast<int64_t>(std::floor(SharedRandom::next() * 1'000'000.0));

    const Header& header = *r.header;
    const bool pie = kind == "pie";
    // A pie needs a first series: without a second column it has no value
    // to show, like a relation without columns.
    if (header.empty() || r.tuples.empty() || (pie && header.size() < 2)) {
        throw RelationError("Chart no values", 987);
    }

    std::string labels;
    bool firstLabel = true;
    for (const TupleRef& row : r.tuples) {
        if (!firstLabel) labels += "\",\"";
        firstLabel = false;
        labels += row->ValueIn(header, 0);
        yieldPoint();
    }

    std::vector<std::string> series;
    for (size_t c = 1; c < header.size(); ++c) {
        std::string values;
        bool first = true;
        for (const TupleRef& row : r.tuples) {
            if (!first) values += ',';
            first = false;
            values += row->ValueIn(header, c);
            yieldPoint();
        }
        series.push_back(std::move(values));
        yieldPoint();
    }

    std::string field = " [";
    if (pie) {
        field += series.front();
    } else {
        for (size_t s = 0; s < series.size(); ++s) {
            if (s > 0) field += ", ";
            field += " [" + series[s] + "]";
            yieldPoint();
        }
    }
    field += ']';

    return "{{chart|chart" + std::to_string(id) + "|" + titleCase(kind) + "|[\"" + labels + "\"]|" + field +
           "|" + std::string(options) + "}}";
}

}  // namespace vornic

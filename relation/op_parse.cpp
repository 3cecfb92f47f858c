// Relation.Parse: takes a text column apart with a regular expression; the
// capture groups of the first match fill the listed columns, which are
// appended to the header when new. Every row ends with every column: a row
// the pattern does not match gets the empty text in the added ones.
#include "Relation.h"
#include "base/CaseMapping.h"
#include "base/Regex.h"
#include "base/RunControl.h"
#include "base/Utf8.h"
#include "expression/ScriptLine.h"
#include "relation_internal.h"

namespace vornic {

namespace {

// The pattern item without its first and last characters (code points),
// which in scripts are the enclosing quotes. An item too short to hold two
// is no pattern at all.
std::string_view unquote(std::string_view item) {
    size_t second = 0;  // where the second character starts
    size_t last = 0;    // where the last character starts
    size_t count = 0;
    for (size_t pos = 0; pos < item.size(); ++count) {
        last = pos;
        utf8::decode(item, pos);
        if (count == 0) second = pos;
    }
    if (count < 2) throw OutOfBoundsError("Parse missing pattern");
    return item.substr(second, last - second);
}

}  // namespace

void Relation::Parse(std::string_view text) {
    const auto items = splitAt(text, ' ');
    if (items.size() < 2) throw OutOfBoundsError("Parse missing pattern");
    const std::string field = ValidName(items[0]);
    // The column list is everything after the pattern item, joined again.
    const std::string_view columns = ScriptLine::afterFirstWord(ScriptLine::afterFirstWord(text));
    Parse(field, items[1], columns);
}

void Relation::Parse(std::string_view field, std::string_view pattern, std::string_view columns) {
    // The columns to fill, in list order; new ones go to the end of the
    // header (a name already there is filled in place).
    std::vector<std::string> names = header->names();
    std::vector<size_t> targets;
    for (std::string_view item : splitAt(columns, ',')) {
        const std::string name = ValidName(CaseMapping::trim(item));
        if (name.empty()) throw RelationError("Invalid name", 102);
        size_t at = 0;
        while (at < names.size() && names[at] != name) ++at;
        if (at == names.size()) names.push_back(name);
        targets.push_back(at);
        yieldPoint();
    }
    const std::shared_ptr<const Regex> regex = Regex::cached(unquote(pattern));

    const HeaderRef parsed = names.size() == header->size() ? header : Header::Make(std::move(names));
    const Header& h = *header;
    const size_t oldArity = h.size();
    OrderedDictionary result;
    result.Reserve(static_cast<size_t>(tuples.Count()));
    relation_internal::StoreFiller filler(result);
    std::vector<std::string_view> values(parsed->size());
    for (const TupleRef& row : tuples) {
        const size_t fieldAt = row->header().indexOf(field);
        if (fieldAt == Header::npos) {
            throw KeyNotFoundError(field.empty() ? std::string("Parse invalid field")
                                                 : "Parse unknown field " + std::string(field));
        }
        for (size_t c = 0; c < oldArity; ++c) values[c] = row->ValueIn(h, c);
        for (size_t c = oldArity; c < values.size(); ++c) values[c] = std::string_view();
        // Groups beyond the list are ignored; names beyond the groups that
        // the match reports keep the row's value (the empty text when new).
        const std::optional<RegexMatch> match = regex->search(row->ValueAt(fieldAt), 0, OnMatchLimit::Raise);
        if (match) {
            const size_t n = std::min(match->reportedGroups, targets.size());
            for (size_t k = 0; k < n; ++k) {
                values[targets[k]] = match->groups[k + 1];
                yieldPoint();
            }
        }
        // Rows that have become equal collapse into the first of them.
        filler.add(Tuple::Make(parsed, values));
        yieldPoint();
    }
    filler.flush();
    header = parsed;
    tuples = std::move(result);
}

}  // namespace vornic

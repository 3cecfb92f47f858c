// Relation.Project, text form: picks the inline form (every row gains the
// aggregates of its group, through a projected copy joined back), the rollup
// form (subtotal rows for ever coarser groupings appended below the rows)
// or the plain item list of the grouped projection.
#include <algorithm>
#include <optional>

#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "base/Utf8.h"
#include "expression/ScriptLine.h"
#include "RowLoop.h"
#include "project_internal.h"

namespace vornic {

namespace {

// The operand of a form word: when the argument (trimmed) starts with the
// six characters of word and goes on, the text after the character that
// follows them. "inline_total, amount sum" is the inline form of
// "total, amount sum"; "inline" alone is no form.
std::optional<std::string_view> operandOf(std::string_view argument, std::string_view word) {
    if (argument.size() <= word.size() || argument.substr(0, word.size()) != word) return std::nullopt;
    size_t pos = word.size();
    utf8::decode(argument, pos);
    return argument.substr(pos);
}

bool isForm(std::string_view argument) {
    return operandOf(argument, "inline").has_value() || operandOf(argument, "rollup").has_value();
}

// An aggregate column that the projection names like a column the relation
// has already would, joined or united back, be mistaken for that column:
// matched against its values, or fail the union. Refused up front.
void refuseExistingOutput(const Relation& r, std::string_view itemText) {
    const project_internal::Item item = project_internal::parseItem(r, itemText);
    if (!item.plain() && r.header->contains(item.output)) {
        throw RelationError("Project duplicate column " + item.output, 141);
    }
}

void projectInline(Relation& r, std::string_view operand) {
    Relation groups = r.Clone();
    groups.Project(operand);
    if (!isForm(ScriptLine::statement(operand))) {
        for (std::string_view item : splitAt(operand, ',')) refuseExistingOutput(r, item);
    }
    // The plain items are the columns both share, so each row meets its
    // group's row; formats and labels of the new columns come along.
    r.Join(groups, "natural");
}

// Gives every row of level the empty text in each column of full that level
// lacks, except the columns that aggregate items summarise (they come back
// by renaming).
void pad(Relation& level, const Header& full, const std::vector<std::string>& summarised) {
    std::vector<std::string> names = level.header->names();
    const size_t arity = names.size();
    for (const std::string& name : full) {
        if (!level.header->contains(name) && std::find(summarised.begin(), summarised.end(), name) == summarised.end()) {
            names.push_back(name);
        }
        yieldPoint();
    }
    if (names.size() == arity) return;
    const HeaderRef padded = Header::Make(std::move(names));
    const Header& h = *level.header;
    relation_internal::RebuiltStore rows(level.Cardinality());
    std::vector<std::string_view> values(padded->size());
    relation_internal::forEachRow(level.tuples, relation_internal::RowWalk::Forward, nullptr,
                                  [&](const TupleRef& row, int64_t) {
        for (size_t c = 0; c < arity; ++c) values[c] = row->ValueIn(h, c);
        rows.add(Tuple::Make(padded, values));
        return true;
    });
    level.header = padded;
    level.tuples = rows.take();
}

void projectRollup(Relation& r, std::string_view operand) {
    std::vector<std::string> levelList;    // the items, less one plain item per level
    std::vector<std::string> renamePairs;  // "amount_sum amount", "region region"
    std::vector<std::string> firstFields;
    std::vector<std::string> summarised;   // first fields of the aggregate items
    for (std::string_view piece : splitAt(CaseMapping::trim(operand), ',')) {
        const std::string_view item = CaseMapping::trim(piece);
        if (item.empty()) throw XPError("Project rollup empty pair", 11);
        const ScriptLine::FirstWord words = ScriptLine::splitFirstWord(item);
        const std::string first(words.word);
        if (std::find(firstFields.begin(), firstFields.end(), first) != firstFields.end()) {
            throw XPError("Project rollup duplicate column " + first, 11);
        }
        // "amount sum" renames its output "amount_sum" back to "amount";
        // "region" renames region to itself.
        std::string pair = first;
        if (words.hasBlank) {
            pair.append("_").append(words.rest);
            summarised.push_back(first);
        }
        renamePairs.push_back(pair + " " + first);
        firstFields.push_back(first);
        levelList.emplace_back(item);
        yieldPoint();
    }
    for (const std::string& item : levelList) {
        if (item.find(' ') != std::string::npos) refuseExistingOutput(r, item);
    }

    // Each level projects the one before; the levels' rows are gathered on
    // a copy and take the relation's place only when every level is done.
    Relation level = r.Clone();
    Relation all = r.Clone();
    for (;;) {
        level.Project(levelList);
        pad(level, *r.header, summarised);
        level.Rename(renamePairs);
        all.Union(level);
        const auto plain = std::find_if(levelList.rbegin(), levelList.rend(),
                                        [](const std::string& item) { return item.find(' ') == std::string::npos; });
        if (plain == levelList.rend()) break;
        levelList.erase(std::next(plain).base());
        yieldPoint();
    }
    r.tuples = std::move(all.tuples);
}

}  // namespace

namespace project_internal {

std::optional<std::vector<std::string>> listForm(std::string_view text) {
    // The form is read from the argument in the form a line is compared
    // with a word of the language, so blanks before the form word (or left
    // by a cut comment) do not count.
    if (isForm(ScriptLine::statement(text))) return std::nullopt;
    std::vector<std::string> items;
    for (std::string_view piece : splitAt(text, ',')) items.emplace_back(piece);
    return items;
}

}  // namespace project_internal

void Relation::Project(std::string_view text) {
    // The form is read from the argument in the form a line is compared
    // with a word of the language, and the operand cut from that too, so
    // blanks before the form word (or left by a cut comment) count for
    // neither.
    const std::string_view argument = ScriptLine::statement(text);
    if (const auto operand = operandOf(argument, "inline")) {
        projectInline(*this, *operand);
        return;
    }
    if (const auto operand = operandOf(argument, "rollup")) {
        projectRollup(*this, *operand);
        return;
    }
    Project(*project_internal::listForm(text));
}

}  // namespace vornic

// Relation.Join: the one entry for joining a second relation into this one.
// The kind word picks the mechanism: the hash join for the four matching
// kinds, the same mirrored for the right kinds, two left joins and a union
// for "outer", and the condition join for "cross" and for any other text,
// which is then the condition. Also the pieces both mechanisms share.
#include "base/RunControl.h"
#include "expression/ScriptLine.h"
#include "join_internal.h"

namespace vornic {

namespace join_internal {

Columns columnsOf(const Header& mine, const Header& other) {
    Columns cols;
    for (size_t c = 0; c < mine.size(); ++c) {
        const size_t at = other.indexOf(mine[c]);
        if (at == Header::npos) {
            cols.ownOnly.push_back(c);
        } else {
            cols.common.push_back(c);
            cols.commonOther.push_back(at);
        }
        yieldPoint();
    }
    for (size_t c = 0; c < other.size(); ++c) {
        if (!mine.contains(other[c])) cols.otherOnly.push_back(c);
        yieldPoint();
    }
    return cols;
}

void takeDisplaySettings(const Relation& self, const Relation& other, const Columns& cols, Outcome& out) {
    out.formats = self.formats;
    out.labels = self.labels;
    for (size_t c : cols.otherOnly) {
        const std::string& name = (*other.header)[c];
        if (const std::string* f = other.formats.find(name)) out.formats.set(name, *f);
        if (const std::string* l = other.labels.find(name)) out.labels.set(name, *l);
    }
}

void requireValidName(const Relation& self, const std::string& name) {
    if (self.ValidName(name) != name) throw RelationError("Invalid name", 102);
}

void apply(Relation& self, Outcome&& outcome) noexcept {
    self.header = std::move(outcome.header);
    self.tuples = std::move(outcome.tuples);
    self.formats = std::move(outcome.formats);
    self.labels = std::move(outcome.labels);
}

}  // namespace join_internal

namespace {

// The right kinds and the left kind that, with the relations exchanged,
// gives each of them.
const char* mirroredKind(std::string_view word) {
    if (word == "rightsemi") return "leftsemi";
    if (word == "rightanti") return "leftanti";
    if (word == "right") return "left";
    return nullptr;
}

bool isHashKind(std::string_view word) {
    return word == "natural" || word == "left" || word == "leftsemi" || word == "leftanti";
}

}  // namespace

void Relation::Join(const Relation& other, std::string_view kind) {
    // Kind words are compared in the form a line is compared with a word of
    // the language (no comment, no blanks around it), so "join left // note",
    // whose comment cut leaves a blank, is a left join. A condition goes on
    // as written.
    const std::string_view word = ScriptLine::statement(kind);
    if (word == "cross") {
        Join(other, "1");
        return;
    }
    if (const char* left = mirroredKind(word)) {
        // The other relation's rows, joined with this relation's: this
        // relation takes the header and rows and keeps its own formats and
        // labels. The other relation is only read; its copy of the outcome
        // is this relation's.
        join_internal::Outcome mirrored = join_internal::hashJoin(other, *this, left, other.Notifier.get());
        header = std::move(mirrored.header);
        tuples = std::move(mirrored.tuples);
        return;
    }
    if (word == "outer") {
        // This relation's left join, then the other relation's rows that
        // match nothing here: the other's left join with this relation,
        // whose matched rows equal rows already held.
        join_internal::Outcome mine = join_internal::hashJoin(*this, other, "left", Notifier.get());
        join_internal::Outcome theirs = join_internal::hashJoin(other, *this, "left", nullptr);
        Relation result;
        result.header = mine.header;
        result.tuples = std::move(mine.tuples);
        Relation unmatched;
        unmatched.header = std::move(theirs.header);
        unmatched.tuples = std::move(theirs.tuples);
        result.Union(unmatched);
        mine.tuples = std::move(result.tuples);
        join_internal::apply(*this, std::move(mine));
        return;
    }
    if (isHashKind(word)) {
        JoinHash(other, word);
        return;
    }
    join_internal::apply(*this, join_internal::conditionJoin(*this, other, kind));
}

}  // namespace vornic

// Shared by the join operators (op_join*.cpp) and the inline projection: the
// column lists of two headers, the outcome of a join computed aside (header,
// rows, display settings) and the two mechanisms that compute it. Joins
// never change either input; the caller swaps the outcome in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Relation.h"

namespace vornic::join_internal {

// How two headers meet. Positions are column positions in the header named.
struct Columns {
    std::vector<size_t> common;       // in this relation's header, in its order
    std::vector<size_t> commonOther;  // the same columns in the other header
    std::vector<size_t> ownOnly;      // in this relation's header
    std::vector<size_t> otherOnly;    // in the other header, in its order
};

Columns columnsOf(const Header& mine, const Header& other);

// What a join leaves in the relation it runs on.
struct Outcome {
    HeaderRef header;
    OrderedDictionary tuples;
    TextDict formats;
    TextDict labels;
};

// This relation's formats and labels with the other relation's entries for
// the columns only the other has (those replace same-named entries).
void takeDisplaySettings(const Relation& self, const Relation& other, const Columns& cols, Outcome& out);

// A column name that goes into a new header as it stands: it must be a
// valid name in its own right ("Invalid name", 102), else a row would hold
// a value under a name its header does not show.
void requireValidName(const Relation& self, const std::string& name);

// The hash join of other into self for "natural", "left", "leftsemi" and
// "leftanti"; progress goes to notifier (may be null).
Outcome hashJoin(const Relation& self, const Relation& other, std::string_view kind, RelationNotifier* notifier);

// The condition join: every pair of rows, kept unless the condition gives
// "0"; evaluated with self's user functions and globals, progress to self's
// notifier.
Outcome conditionJoin(const Relation& self, const Relation& other, std::string_view condition);

// Makes the outcome the relation's header, rows, formats and labels.
void apply(Relation& self, Outcome&& outcome) noexcept;

}  // namespace vornic::join_internal

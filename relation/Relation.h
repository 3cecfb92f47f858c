// The relation value: a header of column names over a store of rows, and the
// context its operators need while a script runs (the run's variables, user
// functions and aggregates, formats, labels, the progress receiver). This
// file declares the value itself, column names and ordering; the operators
// live in op_<name>.cpp files. Rows are read by name or with
// Tuple::ValueIn(*header, i): a row may carry another header object than the
// relation (rows are shared with the relations they came from).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Header.h"
#include "OrderedDictionary.h"
#include "RelationError.h"
#include "RelationNotifier.h"
#include "Tuple.h"
#include "expression/NameSource.h"
#include "base/OrderedMap.h"
#include "expression/XPFunction.h"

namespace vornic {

// A column that an operator needs is missing from a row (the field of a
// parse). Like an index outside a list, it ends the run with its message.
class KeyNotFoundError : public ScriptError {
public:
    explicit KeyNotFoundError(const std::string& message) : ScriptError(message, 0) {}
};

class Accumulator;
// A script's aggregate prototypes by name.
using AggregatorDict = OrderedMap<std::shared_ptr<Accumulator>>;

class Relation {
public:
    // Indirect names ("name^") are followed at most this many steps.
    static constexpr int kMaxIndirection = 64;

    // No columns, no rows, no globals.
    Relation();
    // The list form: each name is trimmed and added with AddColumn; globals
    // is kept by reference (it may be null). Raises "Invalid name" (102).
    static Relation FromList(const std::vector<std::string>& names, std::shared_ptr<TextDict> globals);
    // The text form: the names separated by commas (empty pieces included);
    // the empty text gives no columns.
    static Relation FromText(std::string_view names, std::shared_ptr<TextDict> globals);

    // A moved-from relation is empty: no columns, no rows, no context.
    Relation(Relation&& o) noexcept;
    Relation& operator=(Relation&& o) noexcept;
    Relation(const Relation&) = delete;
    Relation& operator=(const Relation&) = delete;

    int64_t Arity() const noexcept { return static_cast<int64_t>(header->size()); }
    int64_t Cardinality() const noexcept { return tuples.Count(); }

    // A row with every column of the header, each holding the empty text.
    TupleRef EmptyTuple() const;

    // Appends a column named by ValidName(name); a name already present is
    // ignored; an invalid one raises RelationError "Invalid name" (102).
    // The rows are not touched: an operator adding a column rebuilds them.
    void AddColumn(std::string_view name);

    // A relation of its own with the same header (as it stands, not checked
    // again), the same rows in the same order, copies of formats and labels,
    // and the same globals and functions; no aggregators, no notifier.
    Relation Clone() const;

    // The column name that name stands for: name itself when it is a valid
    // name (a letter or "_", then letters, digits, "_"); for "v^" the name
    // that variable v of globals stands for; else the empty text. A chain
    // of indirections that loops or runs deeper than kMaxIndirection raises
    // RelationError "Invalid name (...)" (102).
    std::string ValidName(std::string_view name) const;

    // A header text from data made into a name: the first character kept
    // only if it is a letter a-z or A-Z, every later character kept if it is
    // a letter, digit or "_", else written "_". The result may still be
    // invalid (e.g. "12ab" gives "2ab").
    static std::string CleanColumn(std::string_view text);

    // Sorts the rows. The text form splits at every comma; the list form
    // resolves each item's first word with ValidName and sorts the store by
    // the items (see RowOrder for modes and errors).
    void Order(std::string_view items);
    void Order(const std::vector<std::string>& items);

    // The operators on one relation and on two relations with the same
    // columns (op_<name>.cpp). Each is atomic: it validates, builds the new
    // header and rows aside and swaps them in at the end, so after an error
    // the relation is exactly as it was. Expressions are compiled once per
    // call and evaluated with the user functions and the globals.

    // One value per column in header order ("Insert Arity", 101, for another
    // count); a row equal to a stored one leaves it in its place.
    void Insert(const std::vector<std::string>& values);
    // A comma-separated expression list evaluated against the globals; the
    // values are inserted as the evaluation left them on the stack.
    void Insert(std::string_view expressions);
    // Keeps the rows whose condition is not "0" (rownumber: the position
    // from 1); evaluated from the last row to the first. Clears Notifier.
    void Select1(std::string_view condition);
    // Removes the rows whose condition is not "0" (no rownumber, no globals).
    void Delete(std::string_view condition);
    // Sets column to the expression's value in the rows whose condition is
    // exactly "1"; the statement form is "column = expression [where cond]".
    void Update(std::string_view condition, std::string_view column, std::string_view expression);
    void Update(std::string_view statement);
    // Appends a column holding the expression's value; the statement form is
    // "name = expression". Clears Notifier.
    void Extend(std::string_view name, std::string_view expression);
    void Extend(std::string_view statement);
    // Keeps length rows from position start (from 1); the text form takes
    // one or two expressions (without a length: to the last row).
    void Limit(int64_t start, int64_t length);
    void Limit(std::string_view text);
    // Pairs "old new", applied in order; a column keeps its position.
    void Rename(const std::vector<std::string>& pairs);
    void Rename(std::string_view pairs);
    // Set operations with a relation over the same column names (in any
    // order). Union appends the other's new rows in its order; intersection
    // keeps the common rows in the reverse of the other's order.
    void Union(const Relation& other);
    void Difference(const Relation& other);
    void intersection(const Relation& other);
    // Tests "all", "exists", "unique" or "columns"; never changes the
    // relation. Inner errors come out as "Assert Runtime Error ..." (402).
    bool Assert(std::string_view text);
    bool Assert(std::string_view method, std::string_view expression);
    // Takes the field apart with a quoted pattern: the groups fill the
    // listed columns, appended to the header when new.
    void Parse(std::string_view text);
    void Parse(std::string_view field, std::string_view pattern, std::string_view columns);
    // To and from rows of identifier, key and value.
    void Serialize();
    void Deserialize();

    // Joins (op_join*.cpp). The kind, trimmed, is a kind word: "natural",
    // "left", "leftsemi", "leftanti" (the hash join on the common columns),
    // "right", "rightsemi", "rightanti" (the same with the relations
    // exchanged; this relation takes the outcome's header and rows and keeps
    // its formats and labels), "outer" (both left joins, united) or "cross"
    // (the condition "1"). Any other text is the condition of a condition
    // join over every pair of rows, evaluated with this relation's user
    // functions and globals as they are now. The other relation is only
    // read. Atomic: after an error both relations are as they were.
    void Join(const Relation& other, std::string_view kind);
    // The hash join for the four matching kinds only; two headers without a
    // common column give no columns and no rows. Errors: "Join Hash invalid
    // expression" (671) for another kind, "Invalid name" (102).
    void JoinHash(const Relation& other, std::string_view kind);

    // Grouped projection (op_project*.cpp). The text form takes "inline
    // <operand>" (every row gains its group's aggregates), "rollup <list>"
    // (subtotal rows appended level by level) or a comma-separated item list
    // for the list form: "column" groups, "column aggregate" aggregates into
    // the column "column_aggregate". Atomic.
    void Project(std::string_view text);
    void Project(const std::vector<std::string>& items);

    // Join(other, kind) followed by Project(projection), in one pass that
    // never makes the joined rows, where that gives the same relation: a
    // "natural" or "left" join that adds columns of other's, and a list-form
    // projection of the joined relation whose aggregates are count, sum or
    // avg. Returns false, having changed nothing, for any other pair, and
    // when the projection would fail: the caller then joins and projects
    // apart. Errors are the join's.
    bool JoinProjected(const Relation& other, std::string_view kind, std::string_view projection);

    HeaderRef header;
    OrderedDictionary tuples;
    std::shared_ptr<TextDict> globals;
    TextDict formats;
    std::shared_ptr<AggregatorDict> aggregators;
    std::shared_ptr<const FunctionDict> functions;
    std::shared_ptr<RelationNotifier> Notifier;
    TextDict labels;
};

}  // namespace vornic

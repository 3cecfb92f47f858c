// Shared inside relation/: splitting texts (TextRules.h), the statement
// form "name = expression" of update and extend, and filling a row store
// (the row list, StoreFiller). Row evaluation lives apart in RowLoop.h, so
// sorting and parsing do not pull in the evaluator. Trimming and case
// folding come from base/CaseMapping.h, one rule for the system.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "OrderedDictionary.h"
#include "TextRules.h"
#include "base/CaseMapping.h"
#include "expression/Errors.h"
#include "expression/ScriptLine.h"

namespace vornic::relation_internal {

// The statement "target = body" of extend and update (ScriptLine's rule);
// one whose second word is not exactly "=" (the empty text, "x=1") raises
// XPError "Extend missing =" (601).
inline ScriptLine::Assignment splitAssignment(std::string_view statement) {
    const ScriptLine::Assignment a = ScriptLine::splitAssignment(statement);
    if (!a.hasEquals) throw XPError("Extend missing =", 601);
    return a;
}

// The rows of a store in order, for walks by position that must not pay
// for holes in the store on every step.
inline std::vector<const Tuple*> rowList(const OrderedDictionary& store) {
    std::vector<const Tuple*> rows;
    rows.reserve(static_cast<size_t>(store.Count()));
    for (const TupleRef& row : store) rows.push_back(row.get());
    return rows;
}

// Files rows into a store in bursts, in the order given. Filing a row costs
// a cache miss in the store's hash index; a burst goes to SetValues, which
// asks for the index entries of its rows a few rows ahead, so the misses
// overlap, where between two evaluations each one would be paid in full.
// Call flush() at the end: rows still waiting are not in the store.
// Each row's hash is taken as it comes (a row just built or read is in the
// cache then), or given by a caller that built the row with it.
class StoreFiller {
public:
    explicit StoreFiller(OrderedDictionary& store) : store_(store) {
        batch_.reserve(kBatch);
        hashes_.reserve(kBatch);
    }
    void add(TupleRef row) {
        const uint64_t hash = row->Hash();
        add(std::move(row), hash);
    }
    // hash: the row's Hash().
    void add(TupleRef row, uint64_t hash) {
        batch_.push_back(std::move(row));
        hashes_.push_back(hash);
        if (batch_.size() == kBatch) flush();
    }
    void flush() {
        // Nothing waiting, nothing to do: SetValues would file every row
        // appended unprobed so far (a whole store of AppendDistinct rows).
        if (batch_.empty()) return;
        store_.SetValues(batch_, hashes_);
        batch_.clear();
        hashes_.clear();
    }

private:
    static constexpr size_t kBatch = 512;
    OrderedDictionary& store_;
    std::vector<TupleRef> batch_;
    std::vector<uint64_t> hashes_;
};

}  // namespace vornic::relation_internal

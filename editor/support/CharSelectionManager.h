// CharSelectionManager: an editor's highlighted character ranges, kept
// pairwise disjoint: a new range cuts away or removes the parts of stored
// ranges of another colour that it covers and swallows the stored ranges
// of its own colour that it overlaps (ranges that only touch stay apart).
//
// The ranges are indexed by offset (disjoint, so offsets are unique) and by
// start line, beside their stored order, so adding a range and asking for
// a line's ranges cost a logarithm plus the ranges concerned, not a walk of
// all of them; results keep the stored order.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "editor/support/CharSelection.h"

namespace vornic::editor {

class CharSelectionManager {
public:
    // Stores the range and returns it (the same object, grown when it
    // merged), or returns null and changes nothing when its length is 0 or
    // negative. Stored order afterwards: the surviving earlier ranges in
    // their order, then the piece split off a range that the new one cut in
    // two, then the new range. A cut range's part before the new one ends
    // on the new range's start line, its part after starts on the new
    // range's end line; a merged range spans both line spans. A null range
    // throws std::invalid_argument. Stored ranges must be changed only
    // through the manager (it indexes them).
    CharSelectionPtr AddSelection(const CharSelectionPtr& range);

    void Clear();

    // The stored ranges whose line span holds lineIndex, in stored order:
    // the stored objects themselves, in a new vector.
    std::vector<CharSelectionPtr> SelectionsForLine(int64_t lineIndex) const;

    int64_t SelectionCount() const { return static_cast<int64_t>(entries.size()); }

    // All stored ranges in stored order.
    std::vector<CharSelectionPtr> Selections() const;

private:
    struct Entry {
        CharSelectionPtr range;
        int64_t offsetKey;
        std::multimap<int64_t, uint64_t>::iterator lineIt;
        std::multiset<int64_t>::iterator spanIt;
    };

    // Appends at the end of the stored order; returns its sequence number.
    uint64_t store(CharSelectionPtr range);
    void index(uint64_t seq, Entry& entry);
    void unindex(Entry& entry);
    void erase(uint64_t seq);
    // Sequence numbers of the stored ranges sharing a position with
    // [offset, end), ascending (their stored order).
    std::vector<uint64_t> overlapping(int64_t offset, int64_t end) const;
    // One step of the walk: what the stored range seq does with the new
    // range n; a split-off piece's number is appended to pieces.
    void visit(uint64_t seq, CharSelection& n, std::vector<uint64_t>& pieces);

    std::map<uint64_t, Entry> entries;                // stored order
    std::map<int64_t, uint64_t> byOffset;             // offset -> seq
    std::multimap<int64_t, uint64_t> byStartLine;     // StartLine -> seq
    std::multiset<int64_t> spans;                     // EndLine - StartLine
    uint64_t nextSeq = 0;
};

}  // namespace vornic::editor

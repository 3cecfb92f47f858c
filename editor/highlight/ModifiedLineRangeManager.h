// ModifiedLineRangeManager: the editor's changed-line list, the lines that
// wait to be coloured again, kept as sorted line ranges that neither
// overlap nor touch. Edits add ranges, the background highlighter takes
// lines out: chosen ones (those on screen) first, then the lowest.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "editor/support/DataRange.h"

namespace vornic::editor {

// An interval map from a range's first line to its end (one past its last
// line), so that a replace-all adding tens of thousands of ranges costs
// O(log n) each; the merges and splits are those of a sorted list.
// Every operation holds the list's own re-entrant lock. Where the lines
// lock is held too, it was taken first.
class ModifiedLineRangeManager {
public:
    ModifiedLineRangeManager() = default;
    ModifiedLineRangeManager(const ModifiedLineRangeManager&) = delete;
    ModifiedLineRangeManager& operator=(const ModifiedLineRangeManager&) = delete;

    // Adds the lines first .. first + count - 1, merging with every range
    // they overlap or touch. A count of 0 or less adds nothing.
    void AddRange(int64_t first, int64_t count);
    // Takes line out; True when it was waiting (a range may split in two).
    bool RemoveLine(int64_t line);
    // Takes the lowest waiting line out into line; False, leaving line as
    // it was, when nothing waits.
    bool RemoveNextLine(int64_t& line);
    void Clear();
    // Whether line waits.
    bool Contains(int64_t line) const;
    // After an edit changed the line count by delta, once the line index
    // is in step (its lines changed message has added the rebuilt lines):
    // from is the first line after the edited ones, counted before the
    // edit. Waiting lines from there on move by delta with their text;
    // lines below from + delta stay (the rebuilt lines among them); lines
    // the edit removed leave the list. A spare line may stay waiting, none
    // is lost. Without this a waiting line's index would name another line.
    void LinesMoved(int64_t from, int64_t delta);
    // The number of ranges (not of lines); 0 when nothing waits.
    int64_t RangeCount() const;

    // The ranges in order, for tests and inspection.
    std::vector<DataRange> ranges() const;

private:
    mutable std::recursive_mutex mLock;
    std::map<int64_t, int64_t> mRanges;  // first line -> end (exclusive)
};

}  // namespace vornic::editor

// The changed-line list's merges and splits over its interval map.
#include "editor/highlight/ModifiedLineRangeManager.h"

#include <algorithm>

namespace vornic::editor {

void ModifiedLineRangeManager::AddRange(int64_t first, int64_t count) {
    if (count <= 0) return;
    std::lock_guard guard(mLock);
    int64_t end = DataRange::endOf(first, count);
    // The first range that could touch the new lines: the last one that
    // starts at or before first, when it reaches first; else the next.
    auto it = mRanges.upper_bound(first);
    if (it != mRanges.begin()) {
        auto before = std::prev(it);
        if (before->second >= first) it = before;
    }
    // Absorb every range that starts no later than end (overlapping or
    // touching the new lines).
    while (it != mRanges.end() && it->first <= end) {
        first = std::min(first, it->first);
        end = std::max(end, it->second);
        it = mRanges.erase(it);
    }
    mRanges.emplace_hint(it, first, end);
}

bool ModifiedLineRangeManager::RemoveLine(int64_t line) {
    std::lock_guard guard(mLock);
    auto it = mRanges.upper_bound(line);
    if (it == mRanges.begin()) return false;
    --it;
    const int64_t start = it->first, end = it->second;
    if (line >= end) return false;
    mRanges.erase(it);
    if (start < line) mRanges.emplace(start, line);
    if (line + 1 < end) mRanges.emplace(line + 1, end);
    return true;
}

bool ModifiedLineRangeManager::RemoveNextLine(int64_t& line) {
    std::lock_guard guard(mLock);
    if (mRanges.empty()) return false;
    line = mRanges.begin()->first;
    return RemoveLine(line);
}

bool ModifiedLineRangeManager::Contains(int64_t line) const {
    std::lock_guard guard(mLock);
    auto it = mRanges.upper_bound(line);
    if (it == mRanges.begin()) return false;
    --it;
    return line < it->second;
}

void ModifiedLineRangeManager::Clear() {
    std::lock_guard guard(mLock);
    mRanges.clear();
}

void ModifiedLineRangeManager::LinesMoved(int64_t from, int64_t delta) {
    if (delta == 0) return;
    std::lock_guard guard(mLock);
    const int64_t keepBelow = from + delta;
    std::vector<std::pair<int64_t, int64_t>> moved;  // the parts from `from` on
    auto it = mRanges.upper_bound(std::min(from, keepBelow));
    if (it != mRanges.begin()) --it;
    while (it != mRanges.end()) {
        const int64_t start = it->first, end = it->second;
        if (end <= std::min(from, keepBelow)) {
            ++it;
            continue;
        }
        it = mRanges.erase(it);
        if (start < keepBelow) mRanges.emplace(start, std::min(end, keepBelow));  // stays
        if (end > from) moved.emplace_back(std::max(start, from), end);
    }
    for (const auto& [start, end] : moved) AddRange(start + delta, end - start);
}

int64_t ModifiedLineRangeManager::RangeCount() const {
    std::lock_guard guard(mLock);
    return static_cast<int64_t>(mRanges.size());
}

std::vector<DataRange> ModifiedLineRangeManager::ranges() const {
    std::lock_guard guard(mLock);
    std::vector<DataRange> out;
    out.reserve(mRanges.size());
    for (const auto& [start, end] : mRanges) out.emplace_back(start, end - start);
    return out;
}

}  // namespace vornic::editor

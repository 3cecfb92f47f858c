// A Fenwick tree over the shown flags of the lines, so that the row of a
// line (shown lines before it) and the line of a row (the k-th shown line)
// cost O(log n) however many blocks are folded. Built in O(n) when first
// needed after the lines were inserted or removed; a flag change is one
// O(log n) update.
#pragma once

#include <cstdint>
#include <vector>

namespace vornic::editor {

class ShownLineTree {
public:
    // Rebuilds from the flags, one per line (true: shown).
    template <class IsShown>
    void build(int64_t count, IsShown isShown) {
        tree_.assign(static_cast<size_t>(count) + 1, 0);
        for (int64_t i = 0; i < count; ++i) tree_[static_cast<size_t>(i) + 1] = isShown(i) ? 1 : 0;
        for (size_t i = 1; i < tree_.size(); ++i) {
            const size_t parent = i + (i & (~i + 1));
            if (parent < tree_.size()) tree_[parent] += tree_[i];
        }
        highBit_ = 1;
        while (highBit_ * 2 < tree_.size()) highBit_ *= 2;
    }

    // Line index became shown (+1) or hidden (-1).
    void add(int64_t index, int32_t delta) {
        for (size_t i = static_cast<size_t>(index) + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
    }

    // Shown lines among 0..index, both included.
    int64_t shownUpTo(int64_t index) const {
        int64_t sum = 0;
        for (size_t i = static_cast<size_t>(index) + 1; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }

    // The index of the k-th shown line (k from 1); the line count when
    // fewer lines are shown.
    int64_t kthShown(int64_t k) const {
        size_t pos = 0;
        for (size_t step = highBit_; step > 0; step /= 2) {
            if (pos + step < tree_.size() && tree_[pos + step] < k) {
                pos += step;
                k -= tree_[pos];
            }
        }
        return static_cast<int64_t>(pos);  // 0-based index of the found line
    }

private:
    std::vector<int32_t> tree_;  // 1-based
    size_t highBit_ = 1;
};

}  // namespace vornic::editor

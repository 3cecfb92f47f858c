// Highlighted character ranges: the overlap code, cutting and merging by
// colour, line spans of the pieces, and randomized checks of the indexed
// manager against the plain walk over all ranges and against a colouring
// of positions.
#include "editor/support/CharSelectionManager.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace vornic::editor {
namespace {

const Color kRed(0xFF0000), kBlue(0x0000FF), kGreen(0x00FF00);

// Takes the end instead of the length, so the cases read as intervals.
CharSelectionPtr range(int64_t offset, int64_t end, Color color, int64_t startLine = 0, int64_t endLine = 0) {
    return std::make_shared<CharSelection>(offset, end - offset, startLine, endLine, color);
}

// "[a,b) colour lines s-e" for each stored range, in stored order.
std::string describe(const std::vector<CharSelectionPtr>& ranges) {
    // Lists ranges as stored, without sorting, because the order is part of what is tested. A
    // colour that is neither red nor blue prints as "g".
    std::string out;
    for (const auto& r : ranges) {
        if (!out.empty()) out += " ";
        out += std::string("[").append(std::to_string(r->Offset())) +
               std::string(",").append(std::to_string(r->EndOffset())) + ")";
        out += r->SelectionColor == kRed ? "r" : r->SelectionColor == kBlue ? "b" : "g";
        out += std::to_string(r->StartLine) + std::string("-").append(std::to_string(r->EndLine));
    }
    return out;
}

// Codes describe s as seen from o: 0 no common position, 1 s starts before o and ends inside it, 4
// s starts inside and ends after, 5 s reaches past o on both sides. In 2, 3, 6 and 7 s lies wholly
// within o: strictly inside, sharing the end, sharing the start, or equal. Ranges that merely
// touch, such as [0,5) and [5,10), give 0.
TEST(CharSelection, OverlapCodes) {
    struct Case {
        int64_t s0, s1, o0, o1, code;
    } cases[] = {
        {0, 5, 5, 10, 0}, {2, 5, 0, 5, 3}, {0, 3, 0, 5, 6}, {0, 5, 3, 8, 1}, {3, 8, 0, 5, 4},
        {1, 3, 0, 5, 2},  {0, 5, 1, 3, 5}, {0, 5, 0, 5, 7}, {2, 2, 0, 5, 2}, {0, 5, 7, 9, 0},
    };
    for (const Case& c : cases) {
        CharSelection s(c.s0, c.s1 - c.s0), o(c.o0, c.o1 - c.o0);
        EXPECT_EQ(s.OverlapsSelection(o), c.code) << s.DebugDescription() << " vs " << o.DebugDescription();
    }
}

TEST(CharSelection, LineSpanAndConstructors) {
    // The constructor with lines and a colour sets LosesFocus, the one with offset and length does
    // not. The line span includes both its ends, unlike the character range.
    CharSelection painted(3, 4, 2, 5, kRed);
    EXPECT_TRUE(painted.LosesFocus);
    EXPECT_FALSE(painted.Rounded);
    EXPECT_FALSE(painted.IsLineIndexInRange(1));
    EXPECT_TRUE(painted.IsLineIndexInRange(2));
    EXPECT_TRUE(painted.IsLineIndexInRange(5));
    EXPECT_FALSE(painted.IsLineIndexInRange(6));
    CharSelection plain(3, 4);
    EXPECT_FALSE(plain.LosesFocus);
    EXPECT_EQ(plain.SelectionColor, Color());
}

TEST(CharSelectionManager, CutsMergesAndKeepsItsOrder) {
    struct Step {
        int64_t offset, end;
        Color color;
        int64_t startLine = 0, endLine = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expected;
    } cases[] = {
        {"split", {{0, 10, kRed, 0, 4}, {3, 6, kBlue, 1, 2}}, "[0,3)r0-1 [6,10)r2-4 [3,6)b1-2"},
        {"tail cut", {{0, 10, kRed, 0, 4}, {5, 15, kBlue, 2, 6}}, "[0,5)r0-2 [5,15)b2-6"},
        {"head cut", {{5, 15, kRed, 2, 6}, {0, 10, kBlue, 0, 4}}, "[10,15)r4-6 [0,10)b0-4"},
        {"same start", {{0, 10, kRed, 0, 4}, {0, 4, kBlue, 0, 1}}, "[4,10)r1-4 [0,4)b0-1"},
        {"inside", {{3, 6, kRed}, {0, 10, kBlue}}, "[0,10)b0-0"},
        {"same range", {{0, 10, kRed}, {0, 10, kBlue}}, "[0,10)b0-0"},
        {"merge", {{0, 5, kRed, 0, 1}, {3, 8, kRed, 1, 3}}, "[0,8)r0-3"},
        {"touch", {{0, 5, kRed}, {5, 8, kRed}}, "[0,5)r0-0 [5,8)r0-0"},
        {"bridge", {{0, 5, kRed, 0, 0}, {10, 15, kRed, 3, 4}, {3, 12, kRed, 1, 2}}, "[0,15)r0-4"},
        {"cut then merge", {{0, 4, kBlue}, {6, 9, kRed}, {2, 7, kRed}}, "[0,2)b0-0 [2,9)r0-0"},
    };
    for (const Case& c : cases) {
        CharSelectionManager m;
        // Each step makes a fresh object, since the manager stores the object it is given and may
        // alter it later.
        for (const Step& s : c.steps) m.AddSelection(range(s.offset, s.end, s.color, s.startLine, s.endLine));
        EXPECT_EQ(describe(m.Selections()), c.expected) << c.name;
        EXPECT_EQ(m.SelectionCount(), static_cast<int64_t>(m.Selections().size())) << c.name;
    }
}

TEST(CharSelectionManager, AddReturnsTheStoredObject) {
    CharSelectionManager m;
    auto first = range(0, 5, kRed);
    EXPECT_EQ(m.AddSelection(first), first);
    auto second = range(3, 8, kRed);
    second->Rounded = true;
    second->LosesFocus = false;
    // On a merge the object just added survives and the older one goes, so a caller may keep using
    // the returned pointer.
    EXPECT_EQ(m.AddSelection(second), second);  // grown by the merge
    EXPECT_EQ(second->Offset(), 0);
    EXPECT_EQ(second->EndOffset(), 8);
    EXPECT_TRUE(second->Rounded);  // the added range's flags win
    EXPECT_FALSE(second->LosesFocus);
    EXPECT_EQ(m.Selections(), (std::vector<CharSelectionPtr>{second}));
}

TEST(CharSelectionManager, EmptyAndNegativeLengthsAreRefused) {
    CharSelectionManager m;
    m.AddSelection(range(0, 10, kRed));
    // Blue [4,4) lies inside the red range but must not split it; null tells the caller that
    // nothing was stored.
    EXPECT_EQ(m.AddSelection(range(4, 4, kBlue)), nullptr);
    // A negative length is refused like 0, not stored as a range that
    // would cut nothing and cover nothing.
    EXPECT_EQ(m.AddSelection(std::make_shared<CharSelection>(8, -5, 0, 0, kBlue)), nullptr);
    EXPECT_EQ(describe(m.Selections()), "[0,10)r0-0");
    EXPECT_THROW(m.AddSelection(nullptr), std::invalid_argument);
}

TEST(CharSelectionManager, SelectionsForLineAndClear) {
    CharSelectionManager m;
    EXPECT_TRUE(m.SelectionsForLine(0).empty());
    auto a = m.AddSelection(range(0, 5, kRed, 0, 2));
    auto b = m.AddSelection(range(10, 15, kBlue, 2, 2));
    auto c = m.AddSelection(range(20, 90, kGreen, 4, 40));
    EXPECT_EQ(m.SelectionsForLine(2), (std::vector<CharSelectionPtr>{a, b}));
    EXPECT_EQ(m.SelectionsForLine(3), (std::vector<CharSelectionPtr>{}));
    EXPECT_EQ(m.SelectionsForLine(40), (std::vector<CharSelectionPtr>{c}));
    EXPECT_EQ(m.SelectionsForLine(41), (std::vector<CharSelectionPtr>{}));
    m.Clear();
    EXPECT_EQ(m.SelectionCount(), 0);
    EXPECT_TRUE(m.SelectionsForLine(2).empty());
    // Clearing a manager that is already empty is allowed.
    m.Clear();
    EXPECT_EQ(m.SelectionCount(), 0);
}

// The manager's algorithm as a plain walk over the array of all ranges,
// step by step, for comparison with the indexed manager.
class WalkingManager {
public:
    // Taken by value because a merge widens n during the walk, and the ranges still to come must
    // be compared with the widened one.
    void AddSelection(CharSelection n) {
        if (n.Length() <= 0) return;
        // The index moves on only when a range stays; after an erase the next range has slid into
        // position i. The size is read anew each time, so pieces appended during the walk are
        // visited as well.
        for (size_t i = 0; i < ranges.size();) {
            CharSelection& s = ranges[i];
            const int64_t c = s.OverlapsSelection(n);
            if (c == 0) {
                ++i;
            } else if (s.SelectionColor != n.SelectionColor) {
                if (c == 1 || c == 5) {
                    // The appended piece starts at n's start, not at its end, so it still overlaps
                    // n and is settled when the walk reaches it. Red [0,10) cut by [3,6) leaves
                    // [0,3) and appends [3,10), which the branch for code 4 later trims to [6,10).
                    // If it does not reach past n it is erased instead.
                    CharSelection t(n.Offset(), s.EndOffset() - n.Offset(), n.StartLine, s.EndLine, s.SelectionColor);
                    t.LosesFocus = s.LosesFocus;
                    t.Rounded = s.Rounded;
                    // The piece has to be built before this, as it needs the old end of s.
                    s.setLength(n.Offset() - s.Offset());
                    s.EndLine = n.StartLine;
                    // The last use of s in this branch: push_back may move the array and leave the
                    // reference dangling.
                    ranges.push_back(t);
                    ++i;
                } else if (c == 4) {
                    // Worked out before the offset moves, because the end is computed from offset
                    // and length. [5,15) cut by [0,10) keeps 15 - 10 = 5 characters from 10 on.
                    const int64_t length = s.EndOffset() - n.EndOffset();
                    s.setLength(length);
                    s.setOffset(n.EndOffset());
                    s.StartLine = n.EndLine;
                    ++i;
                } else {
                    // Codes 2, 3, 6 and 7 remain here: s lies wholly under n and disappears.
                    ranges.erase(ranges.begin() + static_cast<long>(i));
                }
            } else {
                // Stored ranges share no positions, so widening n to cover s adds only positions
                // that s held. Ranges already passed therefore stay clear of n and need no second
                // look.
                const int64_t offset = std::min(s.Offset(), n.Offset()), end = std::max(s.EndOffset(), n.EndOffset());
                n.StartLine = std::min(s.StartLine, n.StartLine);
                n.EndLine = std::max(s.EndLine, n.EndLine);
                n.setOffset(offset);
                n.setLength(end - offset);
                ranges.erase(ranges.begin() + static_cast<long>(i));
            }
        }
        // Added only after the walk, so n is never compared with itself and always stands last.
        ranges.push_back(n);
    }
    std::vector<CharSelection> ranges;
};

// Wraps copies so that both managers are printed by the same function and can be compared as text.
std::string describeAll(const std::vector<CharSelection>& ranges) {
    std::vector<CharSelectionPtr> ptrs;
    for (const auto& r : ranges) ptrs.push_back(std::make_shared<CharSelection>(r));
    return describe(ptrs);
}

TEST(CharSelectionManagerRandomized, DisjointLastColourWinsAndTheWalkAgrees) {
    const Color colours[] = {kRed, kBlue, kGreen};
    std::mt19937 rng(77);
    // Both bounds are included, so pick(0, 2) reaches all three colours.
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        CharSelectionManager m;
        WalkingManager walk;
        std::map<int64_t, Color> painted;  // position -> colour of the last range added over it
        for (int step = 0; step < 25; ++step) {
            // Lengths from -2 to 15 mix in empty and negative ranges, which both managers must
            // refuse.
            const int64_t offset = pick(0, 60), length = pick(-2, 15);
            // Ten positions make a line. The length is held at 0 or more so that a refused range
            // does not end on a line before its start.
            const int64_t startLine = offset / 10, endLine = (offset + std::max<int64_t>(length, 0)) / 10;
            auto n = std::make_shared<CharSelection>(offset, length, startLine, endLine, colours[pick(0, 2)]);
            n->Rounded = pick(0, 1) == 1;
            // The copy has to be taken first: the manager stores n itself and may widen it on a
            // merge, which would hand the walk a different range.
            walk.AddSelection(*n);
            m.AddSelection(n);
            // Uses the local offset and length, as n may have been widened by now. For a length of
            // 0 or less the loop paints nothing, matching the refusal.
            for (int64_t p = offset; p < offset + length; ++p) painted[p] = n->SelectionColor;

            const auto stored = m.Selections();
            ASSERT_EQ(describe(stored), describeAll(walk.ranges)) << "round " << round << " step " << step;
            std::map<int64_t, Color> covered;
            for (const auto& r : stored) {
                ASSERT_GT(r->Length(), 0);
                for (int64_t p = r->Offset(); p < r->EndOffset(); ++p) {
                    // emplace fails when the position is already there, so this catches two stored
                    // ranges sharing a position.
                    ASSERT_TRUE(covered.emplace(p, r->SelectionColor).second) << "ranges overlap at " << p;
                }
            }
            // Cutting and merging may change the pieces but not the picture: each position painted
            // so far is covered, in its latest colour, and no other position is.
            ASSERT_EQ(covered, painted) << "round " << round << " step " << step;
        }
        // The highest line possible is (60 + 15) / 10 = 7, so -1 and 8 probe just outside on
        // either side.
        for (int64_t line = -1; line <= 8; ++line) {
            std::vector<CharSelectionPtr> expected;
            // The expected list comes from asking every range in turn, in stored order, which the
            // indexed lookup has to match as well.
            for (const auto& r : m.Selections())
                if (r->IsLineIndexInRange(line)) expected.push_back(r);
            ASSERT_EQ(m.SelectionsForLine(line), expected) << "line " << line;
        }
    }
}

}  // namespace
}  // namespace vornic::editor

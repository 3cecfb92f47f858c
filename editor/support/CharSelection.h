// CharSelection: a highlighted character range: a DataRange over absolute
// character positions, the lines it lies on (both included), its
// background colour and two painting flags. The overlap code tells how two
// ranges lie to each other.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/support/Color.h"
#include "editor/support/DataRange.h"

namespace vornic::editor {

class CharSelection : public DataRange {
public:
    CharSelection() = default;
    CharSelection(int64_t offset, int64_t length) : DataRange(offset, length) {}
    // A painted range: LosesFocus is set, Rounded is not.
    CharSelection(int64_t offset, int64_t length, int64_t startLine, int64_t endLine, Color color)
        : DataRange(offset, length), EndLine(endLine), LosesFocus(true), SelectionColor(color), StartLine(startLine) {}

    // StartLine <= lineIndex <= EndLine.
    bool IsLineIndexInRange(int64_t lineIndex) const { return StartLine <= lineIndex && lineIndex <= EndLine; }

    // How this range (S) lies to other (O), the first that holds of:
    //   7  the same offset and length
    //   3  S starts inside O and ends where O ends
    //   6  S starts where O starts and ends inside O
    //   1  O starts inside S and ends at or after S's end
    //   4  S starts inside O and ends after O's end
    //   2  S starts and ends inside O
    //   5  O starts and ends inside S
    //   0  none: no shared position (ranges that only touch give 0)
    // "inside" is InRange of the containing range, so an end is inside
    // only when it lies before that range's end.
    int64_t OverlapsSelection(const CharSelection& other) const;

    // Set by whoever builds the range; kept in step by CharSelectionManager
    // when it cuts or merges, never derived from the offsets.
    int64_t EndLine = 0;
    // Painted in another colour while the editor lacks the focus.
    bool LosesFocus = false;
    bool Rounded = false;
    Color SelectionColor;
    int64_t StartLine = 0;
};

using CharSelectionPtr = std::shared_ptr<CharSelection>;

}  // namespace vornic::editor

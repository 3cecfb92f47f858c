// TextSegment: one styled run of characters inside one editor line (a word,
// a blank, a tab, the line delimiter or a placeholder), with the colours and
// styles it is drawn in and the pixel width it was last measured at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/support/Color.h"
#include "editor/support/DataRange.h"
#include "editor/support/FontName.h"

namespace vornic::editor {

class TextSegment : public DataRange {
public:
    // What a segment covers (the values of Type).
    enum Kind : int64_t { kText = 0, kSpace = 1, kTab = 2, kLineEnd = 3, kPlaceholder = 4 };

    // An empty text segment: all zeros, no styles, not measured.
    TextSegment() : TextSegment(0, 0, kText, Color(), Color(), false, false, false) {}
    // Offset is relative to the first character of the line. A background
    // of 0 (black) means none.
    TextSegment(int64_t offset, int64_t length, int64_t type, Color textColor, Color backgroundColor, bool bold,
                bool italic, bool underline)
        : DataRange(offset, length),
          BackgroundColor(backgroundColor),
          TextColor(textColor),
          Type(type),
          Bold(bold),
          HasBackgroundColor(backgroundColor.rgb != 0),
          Italic(italic),
          Underline(underline) {}

    TextSegment(const TextSegment&) = default;
    TextSegment& operator=(const TextSegment&) = default;

    // A new, independent segment equal to this one, a measured width
    // included; a placeholder clones as a placeholder.
    virtual std::unique_ptr<TextSegment> Clone() const;

    // Cuts after length characters (0 <= length <= Length, unchecked): this
    // segment keeps the first part, the returned clone the rest. Both
    // widths are reset; a placeholder's label range is not moved.
    std::unique_ptr<TextSegment> SplitAtLength(int64_t length);

    // Laid out widest first: a long text keeps about a million segments.
    Color BackgroundColor;
    Color TextColor;
    FontName lastFont;     // font of the cached width; "" before measuring
    int64_t lastSize = 0;  // text size of the cached width; 0 before
    int64_t Type = kText;
    double Width = -1;  // cached pixel width; -1: not measured
    bool Bold = false;
    bool HasBackgroundColor = false;
    bool Italic = false;
    bool Underline = false;
};

}  // namespace vornic::editor

// TextPlaceholder: a segment of type 4 over a stretch of text that the
// placeholder context matched; the editor draws it as a box showing only its
// label and treats it as one unit.
//
// A line keeps its placeholders as shared objects in its placeholder list;
// its word list, which holds segments by value, carries a plain type-4 copy
// of each in its place, the k-th type-4 word standing for the k-th
// placeholder.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/lines/TextSegment.h"
#include "editor/support/DataRange.h"

namespace vornic::editor {

class TextPlaceholder : public TextSegment {
public:
    // The box colour when the placeholder context gives none.
    static constexpr Color kDefaultBoxColor = Color(0xE9EFFA);

    // offset/length: the whole span; textRangeOffset/textRangeLength: its
    // label; all relative to the line start. The background colour becomes
    // the box colour (0 gives the default); the segment itself has none.
    TextPlaceholder(int64_t offset, int64_t length, int64_t textRangeOffset, int64_t textRangeLength,
                    Color textColor, Color backgroundColor, bool bold, bool italic, bool underline);

    // Strictly inside: Offset < i < EndOffset (hides the segment's test).
    bool InRange(int64_t i) const { return Offset() < i && i < EndOffset(); }
    // A placeholder equal to this one, label range and box colour included.
    std::unique_ptr<TextPlaceholder> Clone() const { return std::make_unique<TextPlaceholder>(*this); }
    // As TextSegment::SplitAtLength; the rest is a placeholder whose label
    // range is not moved.
    std::unique_ptr<TextPlaceholder> SplitAtLength(int64_t length) {
        std::unique_ptr<TextPlaceholder> rest = Clone();
        splitInto(*rest, length);
        return rest;
    }

    Color placeholderBackgroundColor;
    DataRange textRange;  // the label, relative to the line start
};

}  // namespace vornic::editor

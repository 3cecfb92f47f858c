// TextPlaceholder: construction, the strict range test and cloning.
#include "editor/highlight/TextPlaceholder.h"

namespace vornic::editor {

TextPlaceholder::TextPlaceholder(int64_t offset, int64_t length, int64_t textRangeOffset, int64_t textRangeLength,
                                 Color textColor, Color backgroundColor, bool bold, bool italic, bool underline)
    : TextSegment(offset, length, kPlaceholder, textColor, Color(), bold, italic, underline),
      placeholderBackgroundColor(backgroundColor.rgb == 0 ? kDefaultBoxColor : backgroundColor),
      textRange(textRangeOffset, textRangeLength) {}

bool TextPlaceholder::InRange(int64_t i) const {
    return Offset() < i && i < EndOffset();
}

std::unique_ptr<TextSegment> TextPlaceholder::Clone() const {
    auto copy = std::make_unique<TextPlaceholder>(Offset(), Length(), textRange.Offset(), textRange.Length(),
                                                  TextColor, BackgroundColor, Bold, Italic, Underline);
    copy->lastFont = lastFont;
    copy->lastSize = lastSize;
    copy->Type = Type;
    copy->Width = Width;
    copy->placeholderBackgroundColor = placeholderBackgroundColor;
    return copy;
}

}  // namespace vornic::editor

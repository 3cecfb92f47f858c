// TextPlaceholder: construction.
#include "editor/highlight/TextPlaceholder.h"

namespace vornic::editor {

// Builds the segment with a default Color() as its own background and keeps the box colour apart;
// a background whose rgb is 0, black included, turns into kDefaultBoxColor.
TextPlaceholder::TextPlaceholder(int64_t offset, int64_t length, int64_t textRangeOffset, int64_t textRangeLength,
                                 Color textColor, Color backgroundColor, bool bold, bool italic, bool underline)
    : TextSegment(offset, length, kPlaceholder, textColor, Color(), bold, italic, underline),
      placeholderBackgroundColor(backgroundColor.rgb == 0 ? kDefaultBoxColor : backgroundColor),
      textRange(textRangeOffset, textRangeLength) {}

}  // namespace vornic::editor

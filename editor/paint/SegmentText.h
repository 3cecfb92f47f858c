// What stands for a segment when a line is measured, painted, printed or
// listed: its characters from the buffer, a placeholder's padded label, the
// placeholder object behind a type-4 word. Shared by the line operations of
// editor/lines and editor/paint.
#pragma once

#include <cstdint>
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/TextPlaceholder.h"
#include "editor/lines/TextLine.h"

namespace vornic::editor::segment_text {

// A blank, a tab or a line end: what shows only with invisibles on.
inline bool isBlank(int64_t type) {
    return type == TextSegment::kSpace || type == TextSegment::kTab || type == TextSegment::kLineEnd;
}

// The segment's characters (first count of them when count >= 0), UTF-8.
inline std::string chars(const GapBuffer& buffer, const TextLine& line, const TextSegment& segment,
                         int64_t count = -1) {
    const int64_t n = count < 0 ? segment.Length() : std::min(count, segment.Length());
    return buffer.getText(line.Offset() + segment.Offset(), n);
}

// The placeholder behind the k-th type-4 word of a line: the line keeps its
// placeholders in the same order. Null when the line has fewer (a plain
// segment of type 4 that no matcher made).
inline const TextPlaceholder* placeholderAt(const TextLine& line, size_t k) {
    return k < line.placeholders.size() ? line.placeholders[k].get() : nullptr;
}

// The segment's characters as painting shows them (first count of them
// when count >= 0): a U+0001 stands as the symbol for NUL, U+2400. Measuring
// goes by the same text, so the caret sits where the glyphs are.
inline std::string shownChars(const GapBuffer& buffer, const TextLine& line, const TextSegment& segment,
                              int64_t count = -1) {
    static const std::string kNul = "\u2400";
    std::string text = chars(buffer, line, segment, count);
    for (size_t at = text.find('\x01'); at != std::string::npos; at = text.find('\x01', at + kNul.size()))
        text.replace(at, 1, kNul);
    return text;
}

// "  " + label + "  ": a placeholder shows its label, not its source text.
// Without a placeholder object the whole segment serves as the label.
inline std::string placeholderText(const GapBuffer& buffer, const TextLine& line, const TextSegment& segment,
                                   const TextPlaceholder* placeholder) {
    const DataRange label = placeholder ? placeholder->textRange : segment.Range();
    std::string text = "  ";
    if (label.Length() > 0) text += buffer.getText(line.Offset() + label.Offset(), label.Length());
    text += "  ";
    return text;
}

// The box colour of a placeholder (the default when there is no object).
inline Color boxColor(const TextPlaceholder* placeholder) {
    return placeholder ? placeholder->placeholderBackgroundColor : TextPlaceholder::kDefaultBoxColor;
}

}  // namespace vornic::editor::segment_text

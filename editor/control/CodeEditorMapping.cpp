// Coordinate mapping and measuring: a point in the control to a character
// offset and back, a position scrolled into view, the control's place on
// the screen, the measuring picture, and the picture of a dragged
// selection. Points are pixels from the control's top-left corner; whole
// pixels are truncated toward zero.
//
// Hit testing on a line halves over the line's prefix widths instead of
// trying every character boundary from the segment's start: the widths
// grow with the offset, so the first boundary at or right of the point is
// the same, and a long line answers in a few measurements.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/DrawablePicture.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

int64_t CodeEditor::CharPosAtXY(int64_t x, int64_t y) {
    const double height = TextHeight();
    double row = std::floor((static_cast<double>(y) + static_cast<double>(ScrollPosition()) * height) / height);
    row = std::min(static_cast<double>(lines()->Count() - 1), std::max(0.0, row));
    int64_t line = static_cast<int64_t>(row);
    if (EnableLineFoldings()) line = lines()->getNumberOfLinesNeededToView(line);
    const TextLinePtr textLine = lines()->getLine(line);
    if (!textLine) return -1;
    return offsetForXPos(textLine, x + ScrollPositionX() - LeftMarginOffset() - LineNumOffset());
}

int64_t CodeEditor::offsetForXPos(const TextLinePtr& linePtr, int64_t x) {
    TextLine& line = *linePtr;
    const GapBuffer& buffer = *TextStorage();
    const bool invisibles = DisplayInvisibleCharacters();
    const int64_t u = std::max<int64_t>(0, x - line.VisualIndent(IndentVisually()));
    int64_t f = line.Length();
    Graphics& g = tmpPicture()->graphics();
    // A line never painted (below the view, or the last line) has no
    // segment widths yet, and the segment search would then give its last
    // segment, from which no boundary to its left can be reached: measure
    // first, so the answer is the one for the line as drawn.
    ensureSegmentWidths(line, g);
    const TextSegment* seg = line.LocalSegmentForXPos(u);
    int64_t i = seg ? seg->Offset() : 0;
    if (seg && seg->Type == TextSegment::kPlaceholder) {
        const auto left = static_cast<int64_t>(line.TextWidth(buffer, g, invisibles, i));
        if (Dragging)
            f = static_cast<double>(u) >= static_cast<double>(left) + seg->Width / 2 ? i + seg->Length() : i;
        else
            f = static_cast<int64_t>(static_cast<double>(i) + static_cast<double>(seg->Length()) / 2);
    } else {
        // The first boundary i whose prefix width reaches u.
        i = line.FirstOffsetReachingX(buffer, g, invisibles, i, u);
        if (i <= line.Length()) {
            const auto width = static_cast<int64_t>(line.TextWidth(buffer, g, invisibles, i));
            const std::string ch = line.CharToDisplayAt(buffer, std::max<int64_t>(i - 1, 0), invisibles);
            if (seg) {
                g.setBold(seg->Bold);
                g.setItalic(seg->Italic);
                g.setUnderline(seg->Underline);
            }
            const auto cw = static_cast<int64_t>(g.StringWidth(ch));
            // Left of the character's middle: the offset before it.
            f = static_cast<double>(u) < static_cast<double>(width) - static_cast<double>(cw) / 2
                    ? std::max<int64_t>(i - 1, 0)
                    : i;
        }
    }
    return line.Offset() + std::min<int64_t>(f, line.Length() - line.delimiterLength);
}

void CodeEditor::ensureSegmentWidths(TextLine& line, Graphics& g) {
    bool measured = true;
    for (const TextSegment& segment : line.words) {
        if (segment.Type == TextSegment::kLineEnd) continue;  // its width depends on the invisibles setting
        if (segment.Width < 0 || !segment.MeasuredWith(g.TextFontName(), g.TextSizeKey())) {
            measured = false;
            break;
        }
    }
    if (!measured || line.words.empty())
        line.TextWidth(*TextStorage(), g, DisplayInvisibleCharacters(), line.Length());
}

float CodeEditor::XposForOffset(const TextLinePtr& linePtr, int64_t offset) {
    TextLine& line = *linePtr;
    const int64_t local = offset - line.Offset();
    const float w = line.TextWidth(*TextStorage(), tmpPicture()->graphics(), DisplayInvisibleCharacters(), local);
    return w + static_cast<float>(line.VisualIndent(IndentVisually()));
}

void CodeEditor::XYAtCharPos(int64_t offset, double& x, double& y) {
    XYAtCharPos(offset, lines()->getLineNumberForOffset(offset, 0), x, y);
}

void CodeEditor::XYAtCharPos(int64_t offset, int64_t line, double& x, double& y) {
    // Checked first: the visible-row count below needs a line that exists.
    const TextLinePtr textLine = lines()->getLine(line);
    if (!textLine) return;
    const int64_t row = EnableLineFoldings() ? lines()->getNumberOfVisibleLinesUpToLine(line) : line;
    const double height = TextHeight();
    const auto top = static_cast<double>(static_cast<int64_t>(static_cast<double>(row - ScrollPosition()) * height));
    x = static_cast<double>(static_cast<int64_t>(static_cast<double>(LeftMarginOffset() + LineNumOffset() -
                                                                     ScrollPositionX()) +
                                                 XposForOffset(textLine, offset)));
    y = top + height;
}

void CodeEditor::ViewToCharPos(int64_t offset) {
    ViewToCharPos(lines()->getLineNumberForOffset(offset, 0), offset);
}

void CodeEditor::ViewToCharPos(int64_t line, int64_t offset) {
    int64_t newTop = ScrollPosition();
    int64_t newX = ScrollPositionX();
    if (line < ScrollPosition()) {
        newTop = line;
    } else {
        const int64_t span = visibleAndHiddenLines() - 1;
        if (span > 0 && ScrollPosition() < line - span) newTop = line - span;
    }
    double x = 0, y = 0;
    XYAtCharPos(offset, line, x, y);
    if (x < static_cast<double>(LineNumOffset()) || x >= static_cast<double>(Width()))
        newX = static_cast<int64_t>(static_cast<double>(ScrollPositionX()) + x -
                                    static_cast<double>(Width() - RightScrollMargin));
    changeScrollValues(newX, newTop);
}

void CodeEditor::getFieldXY(double& x, double& y) { platform().screenPosition(x, y); }

DrawablePicturePtr CodeEditor::SelectedTextDragImage() {
    const std::string t = SelText();
    std::string s = std::string(utf8::substr(t, 0, 200)) + " ";
    if (utf8::length(t) > 200) s += "...";
    Graphics& m = tmpPicture()->graphics();
    const auto w = static_cast<int64_t>(std::min(m.StringWidth(s + " "), static_cast<double>(Width())));
    const std::vector<std::string> rows = wrapText(m, s, static_cast<double>(w));
    const auto h = static_cast<int64_t>(m.TextHeight() * static_cast<double>(rows.size()));
    DrawablePicturePtr picture = EditorGlobals::pictureFactory().NewPicture(std::max<int64_t>(w, 1), std::max<int64_t>(h, 1));
    Graphics& g = picture->graphics();
    g.setTextSize(static_cast<float>(TextSize()));
    g.setTextFont(TextFont());
    double baseline = g.TextAscent();
    for (const std::string& row : rows) {
        g.DrawString(row, 0, baseline);
        baseline += g.TextHeight();
    }
    return picture;
}

std::vector<std::string> CodeEditor::wrapText(Graphics& g, const std::string& text, double width) {
    // Rows break after the last blank that fits, or inside a word longer
    // than the width; every row holds at least one character.
    const std::u32string chars = utf8::toUtf32(text);
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < chars.size()) {
        size_t end = start + 1;
        while (end < chars.size() && g.StringWidth(utf8::fromUtf32(chars.substr(start, end + 1 - start))) <= width)
            ++end;
        if (end < chars.size()) {
            const size_t blank = chars.find_last_of(U' ', end - 1);
            if (blank != std::u32string::npos && blank > start) end = blank + 1;
        }
        rows.push_back(utf8::fromUtf32(chars.substr(start, end - start)));
        start = end;
    }
    if (rows.empty()) rows.emplace_back();
    return rows;
}

}  // namespace vornic::editor

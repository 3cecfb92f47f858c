// TextLine::Paint: one line on the editor canvas: its segments in their
// colours and styles, the glyphs of invisible characters, placeholder boxes
// and the trail after a folded line, measuring each segment once per font,
// size and invisibles setting.
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/TextLine.h"
#include "editor/paint/Graphics.h"
#include "editor/paint/SegmentText.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

namespace {

// A Chr(1) in the text is shown (and measured) as the symbol for NUL.
void showControlOne(std::string& text) {
    static const std::string kNul = "\u2400";
    for (size_t at = text.find('\x01'); at != std::string::npos; at = text.find('\x01', at + kNul.size()))
        text.replace(at, 1, kNul);
}

}  // namespace

void TextLine::Paint(const GapBuffer& buffer, Graphics& g, double x, double y, Color color, bool displayInvisible,
                     int64_t selStart, int64_t selLength, bool drawLeadingWhitespace, bool indentVisually) {
    if (words.empty() && Length() >= 1) ParseLine(buffer, color);
    if (indentVisually) x += static_cast<double>(indent());
    Width = 0;
    const Color glyphColor = EditorGlobals::DarkerColor(g.HighlightColor(), 50);
    const bool invisiblesChanged = showInvisible != displayInvisible;
    bool contentSeen = false;
    size_t placeholderIndex = 0;
    for (TextSegment& segment : words) {
        g.setForeColor(glyphColor);
        const int64_t start = Offset() + segment.Offset();
        const TextPlaceholder* placeholder = nullptr;
        std::string text;
        switch (segment.Type) {
        case TextSegment::kSpace: text = " "; break;
        case TextSegment::kTab: text = TABCHAR; break;
        case TextSegment::kLineEnd: text = displayInvisible ? "\u00B6" : ""; break;
        case TextSegment::kPlaceholder:
            placeholder = segment_text::placeholderAt(*this, placeholderIndex++);
            contentSeen = true;
            g.setForeColor(highlighted ? segment.TextColor : color);
            text = segment_text::placeholderText(buffer, *this, segment, placeholder);
            break;
        default:
            contentSeen = true;
            g.setForeColor(highlighted ? segment.TextColor : color);
            text = segment_text::chars(buffer, *this, segment);
            showControlOne(text);
            break;
        }
        if (segment_text::isBlank(segment.Type) && !drawLeadingWhitespace && !contentSeen) continue;
        g.setBold(segment.Bold || Bold);
        g.setUnderline(segment.Underline || Underline);
        g.setItalic(segment.Italic || Italic);
        if (!segment.MeasuredWith(g.TextFontName(), g.TextSizeKey()) || invisiblesChanged)
            segment.Width = -1;
        if (segment.Width < 0) segment.Width = static_cast<float>(g.StringWidth(text));
        const bool drawable = !segment_text::isBlank(segment.Type) || displayInvisible;
        if (drawable && x + segment.Width >= 0 && x < g.Width() && y >= 0 && y <= g.TextHeight() + g.Height()) {
            if (segment.Type == TextSegment::kTab) text = "\u279D";
            if (segment.Type == TextSegment::kSpace) text = "\u00B7";
            if (segment.Type == TextSegment::kPlaceholder) {
                const double h = g.TextHeight();
                const double top = y - g.TextAscent();
                Color label = g.ForeColor();
                int d = 0;
                if (selStart <= start && start + segment.Length() <= selStart + selLength) {
                    d = 50;
                    label = EditorGlobals::InvertColor(label);
                }
                const Color box = segment_text::boxColor(placeholder);
                g.setForeColor(EditorGlobals::DarkerColor(box, d));
                g.FillRoundRect(x, top, segment.Width, h + 1, h, h);
                g.setForeColor(EditorGlobals::DarkerColor(EditorGlobals::DarkerColor(box, 30), d));
                g.DrawRoundRect(x, top, segment.Width, h + 1, h, h);
                g.setForeColor(label);
            }
            g.DrawString(text, x, y);
        }
        x += segment.Width;
        Width += segment.Width;
        segment.setMeasuredWith(g.TextFontName(), g.TextSizeKey());
    }
    if (folded) {
        if (const IconHandle& trail = EditorGlobals::BlockFoldedTrailImage()) {
            const double top = y - g.TextAscent() + (g.TextHeight() - g.PictureHeight(*trail)) / 2 + 1;
            g.DrawPicture(*trail, x + 3, top);
        }
    }
    showInvisible = displayInvisible;
}

}  // namespace vornic::editor

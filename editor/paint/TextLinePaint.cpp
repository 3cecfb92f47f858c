// TextLine::Paint: one line on the editor canvas: its segments in their
// colours and styles, the glyphs of invisible characters, placeholder boxes
// and the trail after a folded line, measuring each segment once per font,
// size and invisibles setting. Segments out of view are only added up; of a
// long run partly in view only the characters in view are drawn.
#include <algorithm>
#include <memory>
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/PrefixWidths.h"
#include "editor/lines/TextLine.h"
#include "editor/paint/Graphics.h"
#include "editor/paint/SegmentText.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

void TextLine::Paint(const GapBuffer& buffer, Graphics& g, double x, double y, Color color, bool displayInvisible,
                     int64_t selStart, int64_t selLength, bool drawLeadingWhitespace, bool indentVisually) {
    if (words.empty() && Length() >= 1) ParseLine(buffer, color);
    if (indentVisually) x += static_cast<double>(indent());
    Width = 0;
    const Color glyphColor = EditorGlobals::DarkerColor(g.HighlightColor(), 50);
    const bool invisiblesChanged = showInvisible != displayInvisible;
    const bool rowShown = y >= 0 && y <= g.TextHeight() + g.Height();
    bool contentSeen = false;
    size_t placeholderIndex = 0;
    for (TextSegment& segment : words) {
        g.setForeColor(glyphColor);
        const int64_t start = Offset() + segment.Offset();
        const bool blank = segment_text::isBlank(segment.Type);
        const TextPlaceholder* placeholder = nullptr;
        if (segment.Type == TextSegment::kPlaceholder) placeholder = segment_text::placeholderAt(*this, placeholderIndex++);
        if (!blank) {
            contentSeen = true;
            g.setForeColor(highlighted ? segment.TextColor : color);
        } else if (!drawLeadingWhitespace && !contentSeen) {
            continue;
        }
        g.setBold(segment.Bold || Bold);
        g.setUnderline(segment.Underline || Underline);
        g.setItalic(segment.Italic || Italic);
        // The text is made only when it is measured or drawn: most segments
        // of a long text are neither on a repaint.
        std::string text;
        bool haveText = false;
        const auto shown = [&]() -> std::string& {
            if (!haveText) {
                switch (segment.Type) {
                case TextSegment::kSpace: text = " "; break;
                case TextSegment::kTab: text = TABCHAR; break;
                case TextSegment::kLineEnd: text = displayInvisible ? "\u00B6" : ""; break;
                case TextSegment::kPlaceholder:
                    text = segment_text::placeholderText(buffer, *this, segment, placeholder);
                    break;
                default: text = segment_text::shownChars(buffer, *this, segment); break;
                }
                haveText = true;
            }
            return text;
        };
        // A long run is measured, and cut to the view, through its prefix
        // widths.
        const bool longRun = segment.Type == TextSegment::kText && segment.Length() >= PrefixWidths::kLongRun;
        std::shared_ptr<const PrefixWidths> table;
        if (!segment.MeasuredWith(g.TextFontName(), g.TextSizeKey()) || invisiblesChanged) segment.Width = -1;
        if (segment.Width < 0) {
            if (longRun) {
                table = PrefixWidths::of(g, buffer, start, segment.Length());
                segment.Width = static_cast<float>(table->total());
            } else {
                segment.Width = static_cast<float>(g.StringWidth(shown()));
            }
        }
        const bool drawable = !blank || displayInvisible;
        if (drawable && x + segment.Width >= 0 && x < g.Width() && rowShown) {
            if (longRun && (x < 0 || x + segment.Width > g.Width())) {
                // Only the characters in view, and one more on each side
                // for glyphs that reach over their cell.
                if (!table) table = PrefixWidths::of(g, buffer, start, segment.Length());
                const int64_t from = std::max<int64_t>(0, table->firstReaching(g, -x, false) - 2);
                const int64_t to = std::min(table->size(), table->firstReaching(g, g.Width() - x, true) + 1);
                g.DrawString(table->shownText(from, to - from), x + table->width(g, from), y);
            } else {
                std::string& drawn = shown();
                if (segment.Type == TextSegment::kTab) drawn = "\u279D";
                if (segment.Type == TextSegment::kSpace) drawn = "\u00B7";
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
                g.DrawString(drawn, x, y);
            }
        }
        x += segment.Width;
        Width += segment.Width;
        segment.setMeasuredWith(g.TextFontName(), g.TextSizeKey());
    }
    if (folded) {
        if (const IconHandle& trail = EditorGlobals::BlockFoldedTrailImage()) {
            // Centred on the font's height below the ascent, one pixel low.
            const double top = y - g.TextAscent() + (g.FontHeight() - g.PictureHeight(*trail)) / 2 + 1;
            g.DrawPicture(*trail, x + 3, top);
        }
    }
    showInvisible = displayInvisible;
}

}  // namespace vornic::editor

// TextLine::PrinterPaint: one line on a printed page within a width,
// wrapped onto further rows or cut at the right edge. It works on copies
// of the line's segments and leaves the line's own width caches alone.
#include <cmath>
#include <string>
#include <vector>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/TextLine.h"
#include "editor/paint/Graphics.h"
#include "editor/paint/SegmentText.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

namespace {

// A copy of a segment being printed and the placeholder it stands for.
struct Piece {
    TextSegment segment;
    const TextPlaceholder* placeholder;
};

}  // namespace

int64_t TextLine::PrinterPaint(const GapBuffer& buffer, Graphics& g, double x, double y, int64_t width, Color color,
                               bool displayInvisible, bool wrap, bool indentVisually, int64_t firstRow,
                               int64_t rowCount) {
    const double x0 = std::trunc(x);
    const double right = x0 + static_cast<double>(width);
    const double shift = indentVisually ? static_cast<double>(indent()) : 0;
    const double th = g.TextHeight();
    int64_t row = 0;  // the row being laid out, 0 for the line's first
    if (words.empty() && Length() >= 1) ParseLine(buffer, color);

    std::vector<Piece> pieces;
    pieces.reserve(words.size());
    size_t placeholderIndex = 0;
    for (const TextSegment& word : words) {
        const TextPlaceholder* placeholder =
            word.Type == TextSegment::kPlaceholder ? segment_text::placeholderAt(*this, placeholderIndex++) : nullptr;
        pieces.push_back({word, placeholder});
    }

    const Color glyphColor = EditorGlobals::DarkerColor(g.HighlightColor(), 50);
    const auto drawnRow = [&] { return row >= firstRow && row - firstRow < rowCount; };
    const auto newRow = [&] {
        ++row;
        x = x0;
    };
    for (size_t i = 0; i < pieces.size();) {
        TextSegment& segment = pieces[i].segment;
        const TextPlaceholder* placeholder = pieces[i].placeholder;
        g.setForeColor(glyphColor);
        std::string text;
        switch (segment.Type) {
        case TextSegment::kSpace: text = " "; break;
        case TextSegment::kTab: text = TABCHAR; break;
        case TextSegment::kLineEnd: text = displayInvisible ? "\u00B6" : ""; break;
        case TextSegment::kPlaceholder:
            g.setForeColor(highlighted ? segment.TextColor : color);
            text = segment_text::placeholderText(buffer, *this, segment, placeholder);
            break;
        default:
            g.setForeColor(highlighted ? segment.TextColor : color);
            text = segment_text::chars(buffer, *this, segment);
            break;
        }
        g.setBold(segment.Bold || Bold);
        g.setUnderline(segment.Underline || Underline);
        g.setItalic(segment.Italic || Italic);
        if (!segment.MeasuredWith(g.TextFontName(), g.TextSizeKey()) ||
            showInvisible != displayInvisible)
            segment.Width = -1;
        if (segment.Width < 0) segment.Width = static_cast<float>(g.StringWidth(text));

        bool clipped = false;
        if (x + segment.Width > right) {
            if (segment.Width <= static_cast<double>(width)) {
                if (!wrap) return row + 1;
                newRow();
            } else if (segment.Type == TextSegment::kText && segment.Length() >= 2) {
                // Wider than a whole row: keep the characters that stay
                // below the width, at least one, so every cut progresses.
                int64_t k = segment.Length();
                for (int64_t n = 1; n <= segment.Length(); ++n) {
                    if (g.StringWidth(segment_text::chars(buffer, *this, segment, n)) >= static_cast<double>(width)) {
                        k = n - 1;
                        break;
                    }
                }
                k = std::clamp<int64_t>(k, 1, segment.Length() - 1);
                std::unique_ptr<TextSegment> rest = segment.SplitAtLength(k);
                if (wrap) pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, {*rest, placeholder});
                continue;  // measure and place the shortened piece again
            } else {
                // A single character, tab, line end or placeholder wider
                // than a row cannot be cut: it takes a row of its own and
                // is clipped at the right limit.
                if (x > x0) {
                    if (!wrap) return row + 1;
                    newRow();
                }
                clipped = true;
            }
        }

        if (drawnRow()) {
            const double baseline = y + static_cast<double>(row - firstRow) * th;
            if (segment.HasBackgroundColor && segment.Type != TextSegment::kLineEnd) {
                const Color keep = g.ForeColor();
                g.setForeColor(segment.BackgroundColor);
                g.FillRect(std::ceil(x) + shift, baseline - g.TextAscent(), std::ceil(segment.Width), th + 1);
                g.setForeColor(keep);
            }
            const bool drawable = !segment_text::isBlank(segment.Type) || displayInvisible;
            if (drawable && x + segment.Width >= 0 && x < g.Width() && baseline >= 0 && baseline <= th + g.Height()) {
                if (clipped) g.SetClip(x0 + shift, baseline - g.TextAscent(), static_cast<double>(width), th + 1);
                if (segment.Type == TextSegment::kTab) text = "\u279D";
                if (segment.Type == TextSegment::kSpace) text = "\u00B7";
                if (segment.Type == TextSegment::kPlaceholder) {
                    const Color label = g.ForeColor();
                    const Color box = segment_text::boxColor(placeholder);
                    const double top = baseline - g.TextAscent();
                    g.setForeColor(box);
                    g.FillRoundRect(x + shift, top, segment.Width, th + 1, th, th);
                    g.setForeColor(EditorGlobals::DarkerColor(box, 30));
                    g.DrawRoundRect(x + shift, top, segment.Width, th + 1, th, th);
                    g.setForeColor(label);
                }
                g.DrawString(text, std::trunc(x) + shift, baseline);
                if (clipped) g.ClearClip();
            }
        }
        // A clipped piece fills its row; what follows starts a new one.
        x = clipped ? right : x + segment.Width;
        segment.setMeasuredWith(g.TextFontName(), g.TextSizeKey());
        ++i;
    }
    return row + 1;
}

}  // namespace vornic::editor

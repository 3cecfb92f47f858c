// LinePrintCursor and TextLine::PrinterPaint: one line on a printed page
// within a width, wrapped onto further rows or cut at the right edge, laid
// out once however many pages it spans.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/TextLine.h"
#include "editor/paint/Graphics.h"
#include "editor/paint/LinePrintCursor.h"
#include "editor/paint/SegmentText.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

namespace {

// How many characters of a long text are measured first to learn whether
// it overflows a row; each further look takes twice as many.
constexpr int64_t kFirstLook = 64;

}  // namespace

LinePrintCursor::LinePrintCursor(TextLine& line, const GapBuffer& buffer, int64_t width, Color color,
                                 bool displayInvisible, bool wrap, bool indentVisually)
    : line_(line),
      buffer_(buffer),
      width_(width),
      color_(color),
      displayInvisible_(displayInvisible),
      wrap_(wrap),
      indentVisually_(indentVisually) {
    if (line.words.empty() && line.Length() >= 1) line.ParseLine(buffer, color);
    pieces_.reserve(line.words.size());
    size_t placeholderIndex = 0;
    for (const TextSegment& word : line.words) {
        const TextPlaceholder* placeholder =
            word.Type == TextSegment::kPlaceholder ? segment_text::placeholderAt(line, placeholderIndex++) : nullptr;
        pieces_.push_back({word, placeholder});
    }
}

void LinePrintCursor::setStyle(Graphics& g, const TextSegment& segment) const {
    // Blanks and the line end show as glyphs of the highlight's darker shade.
    g.setForeColor(segment_text::isBlank(segment.Type) ? EditorGlobals::DarkerColor(g.HighlightColor(), 50)
                                                       : (line_.highlighted ? segment.TextColor : color_));
    g.setBold(segment.Bold || line_.Bold);
    g.setUnderline(segment.Underline || line_.Underline);
    g.setItalic(segment.Italic || line_.Italic);
}

std::string LinePrintCursor::textOf(const Piece& piece) const {
    const TextSegment& segment = piece.segment;
    switch (segment.Type) {
        case TextSegment::kSpace:
            return " ";
        case TextSegment::kTab:
            return line_.TABCHAR;
        case TextSegment::kLineEnd:
            return displayInvisible_ ? "\u00B6" : "";
        case TextSegment::kPlaceholder:
            return segment_text::placeholderText(buffer_, line_, segment, piece.placeholder);
        default:
            return segment_text::chars(buffer_, line_, segment);
    }
}

std::optional<std::string> LinePrintCursor::measure(Graphics& g, Piece& piece, double room) const {
    TextSegment& segment = piece.segment;
    if (segment.Type == TextSegment::kText && segment.Length() > kFirstLook) {
        // Widths grow with the characters measured: once a beginning of the
        // text overflows the row and a whole row, all of it does.
        const double past = std::max(room, static_cast<double>(width_));
        for (int64_t n = kFirstLook; n < segment.Length(); n *= 2) {
            const double beginning = g.StringWidth(segment_text::chars(buffer_, line_, segment, n));
            if (beginning > past) {
                segment.Width = static_cast<float>(beginning);
                return std::nullopt;
            }
        }
    }
    std::string text = textOf(piece);
    segment.Width = static_cast<float>(g.StringWidth(text));
    return text;
}

int64_t LinePrintCursor::Print(Graphics& g, double x, double y, int64_t firstRow, int64_t rowCount, int64_t stopRow) {
    if (done_) return row_ + 1;
    const double x0 = std::trunc(x);
    const double right = x0 + static_cast<double>(width_);
    const double shift = indentVisually_ ? static_cast<double>(line_.indent()) : 0;
    const double th = g.TextHeight();
    double at = started_ ? x0 + offset_ : x;
    started_ = true;

    const auto drawnRow = [&] { return row_ >= firstRow && row_ - firstRow < rowCount; };
    const auto newRow = [&] {
        ++row_;
        at = x0;
    };
    const auto end = [&] {
        done_ = true;
        return row_ + 1;
    };
    while (next_ < pieces_.size()) {
        Piece& piece = pieces_[next_];
        TextSegment& segment = piece.segment;
        setStyle(g, segment);
        if (!segment.MeasuredWith(g.TextFontName(), g.TextSizeKey()) || line_.showInvisible != displayInvisible_)
            segment.Width = -1;
        std::optional<std::string> text;
        if (segment.Width < 0) text = measure(g, piece, right - at);

        bool clipped = false;
        if (at + segment.Width > right) {
            if (segment.Width <= static_cast<double>(width_)) {
                if (!wrap_) return end();
                newRow();
            } else if (segment.Type == TextSegment::kText && segment.Length() >= 2) {
                // Wider than a whole row: keep the characters that stay
                // below the width, at least one, so every cut progresses.
                int64_t k = segment.Length();
                for (int64_t n = 1; n <= segment.Length(); ++n) {
                    if (g.StringWidth(segment_text::chars(buffer_, line_, segment, n)) >= static_cast<double>(width_)) {
                        k = n - 1;
                        break;
                    }
                }
                k = std::clamp<int64_t>(k, 1, segment.Length() - 1);
                std::unique_ptr<TextSegment> rest = segment.SplitAtLength(k);
                if (wrap_) rests_.push_back(*rest);
                continue;  // measure and place the shortened piece again
            } else {
                // A single character, tab, line end or placeholder wider
                // than a row cannot be cut: it takes a row of its own and
                // is clipped at the right limit.
                if (at > x0) {
                    if (!wrap_) return end();
                    newRow();
                }
                clipped = true;
            }
        }

        if (row_ >= stopRow) {
            // The piece starts the next call's first row. The graphics are
            // left in the style of the line's last piece, as laying the line
            // out to its end leaves them: the next page is measured in it.
            offset_ = at - x0;
            setStyle(g, pieces_.back().segment);
            return row_ + 1;
        }
        if (drawnRow()) {
            const double baseline = y + static_cast<double>(row_ - firstRow) * th;
            if (segment.HasBackgroundColor && segment.Type != TextSegment::kLineEnd) {
                const Color keep = g.ForeColor();
                g.setForeColor(segment.BackgroundColor);
                g.FillRect(std::ceil(at) + shift, baseline - g.TextAscent(), std::ceil(segment.Width), th + 1);
                g.setForeColor(keep);
            }
            const bool drawable = !segment_text::isBlank(segment.Type) || displayInvisible_;
            if (drawable && at + segment.Width >= 0 && at < g.Width() && baseline >= 0 && baseline <= th + g.Height()) {
                if (!text) text = textOf(piece);
                if (clipped) g.SetClip(x0 + shift, baseline - g.TextAscent(), static_cast<double>(width_), th + 1);
                if (segment.Type == TextSegment::kTab) text = "\u279D";
                if (segment.Type == TextSegment::kSpace) text = "\u00B7";
                if (segment.Type == TextSegment::kPlaceholder) {
                    const Color label = g.ForeColor();
                    const Color box = segment_text::boxColor(piece.placeholder);
                    const double top = baseline - g.TextAscent();
                    g.setForeColor(box);
                    g.FillRoundRect(at + shift, top, segment.Width, th + 1, th, th);
                    g.setForeColor(EditorGlobals::DarkerColor(box, 30));
                    g.DrawRoundRect(at + shift, top, segment.Width, th + 1, th, th);
                    g.setForeColor(label);
                }
                g.DrawString(*text, std::trunc(at) + shift, baseline);
                if (clipped) g.ClearClip();
            }
        }
        // A clipped piece fills its row; what follows starts a new one.
        at = clipped ? right : at + segment.Width;
        segment.setMeasuredWith(g.TextFontName(), g.TextSizeKey());
        if (rests_.empty()) {
            ++next_;
        } else {
            segment = rests_.back();
            rests_.pop_back();
        }
    }
    return end();
}

int64_t TextLine::PrinterPaint(const GapBuffer& buffer, Graphics& g, double x, double y, int64_t width, Color color,
                               bool displayInvisible, bool wrap, bool indentVisually, int64_t firstRow,
                               int64_t rowCount) {
    return LinePrintCursor(*this, buffer, width, color, displayInvisible, wrap, indentVisually)
        .Print(g, x, y, firstRow, rowCount);
}

}  // namespace vornic::editor

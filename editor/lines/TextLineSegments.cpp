// TextLine's segmentation and measuring: colouring through a highlight
// definition, the plain split at blanks, tabs and line ends, text widths up
// to an offset, the segment under a pixel position, and the text shown for
// one character.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/lines/PrefixWidths.h"
#include "editor/lines/TextLine.h"
#include "editor/paint/Graphics.h"
#include "editor/paint/SegmentText.h"

namespace vornic::editor {

std::shared_ptr<HighlightContext> TextLine::Highlight(HighlightDefinition* definition, const GapBuffer& buffer,
                                                      const std::shared_ptr<HighlightContext>& openContext,
                                                      Color color) {
    refuseOverlongLine();
    words.clear();
    placeholders.clear();
    LineSymbols.reset();
    highlighted = false;
    ContextIn = openContext;
    coloured = false;  // until the colouring below is done
    if (Length() == 0) {
        // An empty last line leaves nothing open, whatever an edit handed
        // it from the line it replaced.
        Context.reset();
        coloured = true;
        return nullptr;
    }
    if (definition == nullptr) {
        ParseLine(buffer, color);
        coloured = true;
        return nullptr;
    }
    std::u32string text = buffer.getText32(Offset(), Length());
    const int64_t textLength = static_cast<int64_t>(text.size());
    text.push_back(U'\r');
    Context = definition->Highlight(text, words, placeholders, openContext);
    // The matcher made a segment for the CR appended above. Drop it only
    // when it is exactly that segment; a context that swallowed the CR into
    // real text keeps its text, one character shorter.
    if (!words.empty()) {
        TextSegment& last = words.back();
        if (last.Type == TextSegment::kLineEnd && last.Offset() == textLength && last.Length() == 1) {
            words.pop_back();
        } else if (last.EndOffset() > textLength) {
            if (last.Length() <= 1) {
                words.pop_back();
            } else {
                last.setLength(last.Length() - 1);
                last.Width = -1;
            }
        }
    }
    text.pop_back();
    // The matcher grew the list by doubling: keep only what it holds, as
    // every line of a long text is coloured and kept.
    if (words.capacity() > words.size() + words.size() / 8) words.shrink_to_fit();
    if (auto symbols = definition->ScanSymbols(text))
        LineSymbols = std::make_shared<LineSymbolMap>(std::move(*symbols));
    highlighted = true;
    coloured = true;
    return Context;
}

void TextLine::refuseOverlongLine() const {
    if (Length() > TextSegment::kMaxLength)
        throw std::length_error("a line of more than 2^31 - 1 characters cannot be shown");
}

void TextLine::ParseLine(const GapBuffer& buffer, Color color) {
    refuseOverlongLine();
    words.clear();
    std::u32string copy;
    std::u32string_view text;
    if (!buffer.view32(Offset(), Length(), text)) {
        copy = buffer.getText32(Offset(), Length());
        text = copy;
    }
    const auto add = [&](int64_t offset, int64_t length, int64_t type) {
        addWord(TextSegment(offset, length, type, color, Color(), false, false, false));
    };
    // One blank, one tab, one LF, or one CR with an optional LF: each a
    // segment of its own; the runs between them are text.
    const int64_t n = static_cast<int64_t>(text.size());
    int64_t pos = 0;
    for (int64_t i = 0; i < n; ++i) {
        const char32_t c = text[static_cast<size_t>(i)];
        int64_t type, length = 1;
        if (c == U' ') {
            type = TextSegment::kSpace;
        } else if (c == U'\t') {
            type = TextSegment::kTab;
        } else if (c == U'\n') {
            type = TextSegment::kLineEnd;
        } else if (c == U'\r') {
            type = TextSegment::kLineEnd;
            if (i + 1 < n && text[static_cast<size_t>(i + 1)] == U'\n') length = 2;
        } else {
            continue;
        }
        add(pos, i - pos, TextSegment::kText);
        add(i, length, type);
        i += length - 1;
        pos = i + 1;
    }
    if (pos < n) add(pos, n - pos, TextSegment::kText);
}

float TextLine::TextWidth(const GapBuffer& buffer, Graphics& g, bool showInvisibles, int64_t endOffset) {
    if (endOffset == 0) return 0;
    if (endOffset < 0) {
        endOffset = Length();
        if (!MeasuredWith(g.TextFontName(), g.TextSizeKey())) Width = 0;
        if (TotalWidth() > 0) return static_cast<float>(TotalWidth());
    }
    setMeasuredWith(g.TextFontName(), g.TextSizeKey());
    if (words.empty()) ParseLine(buffer, Color());
    if (words.empty()) return static_cast<float>(g.StringWidth(buffer.getText(Offset(), Length())));
    float total = 0;
    size_t placeholderIndex = 0;
    for (TextSegment& segment : words) {
        const TextPlaceholder* placeholder = nullptr;
        if (segment.Type == TextSegment::kPlaceholder) placeholder = segment_text::placeholderAt(*this, placeholderIndex++);
        if (!segment.MeasuredWith(g.TextFontName(), g.TextSizeKey())) segment.Width = -1;
        const bool partial = segment.Type == TextSegment::kText && endOffset < segment.EndOffset();
        if (segment.Width >= 0 && !partial) {
            total += segment.Width;
        } else {
            g.setBold(segment.Bold);
            g.setItalic(segment.Italic);
            g.setUnderline(segment.Underline);
            float width;
            if (segment.Type == TextSegment::kText && segment.Length() >= PrefixWidths::kLongRun) {
                // A long run: sums of its blocks, not one measurement of
                // the whole prefix per question.
                const auto table = PrefixWidths::of(g, buffer, Offset() + segment.Offset(), segment.Length());
                width = static_cast<float>(partial ? table->width(g, endOffset - segment.Offset()) : table->total());
            } else {
                std::string text;
                switch (segment.Type) {
                case TextSegment::kSpace: text = " "; break;
                case TextSegment::kTab: text = TABCHAR; break;
                case TextSegment::kLineEnd: text = showInvisibles ? " " : ""; break;
                case TextSegment::kPlaceholder:
                    text = segment_text::placeholderText(buffer, *this, segment, placeholder);
                    break;
                default:
                    text = segment_text::shownChars(buffer, *this, segment,
                                                    partial ? endOffset - segment.Offset() : -1);
                    break;
                }
                width = static_cast<float>(g.StringWidth(text));
            }
            total += width;
            // A whole segment's width is kept for the next question (and for
            // LocalSegmentForXPos); a line end's depends on the invisibles
            // setting, which painting keeps apart.
            if (!partial && segment.Type != TextSegment::kLineEnd) segment.Width = width;
        }
        segment.setMeasuredWith(g.TextFontName(), g.TextSizeKey());
        if (segment.EndOffset() >= endOffset) break;
    }
    return total;
}

int64_t TextLine::FirstOffsetReachingX(const GapBuffer& buffer, Graphics& g, bool showInvisibles, int64_t from,
                                       int64_t x) {
    const int64_t n = Length();
    from = std::max<int64_t>(from, 0);
    const auto reaches = [&](int64_t i) {
        return static_cast<int64_t>(TextWidth(buffer, g, showInvisibles, i)) >= x;
    };
    if (from > n || !reaches(n)) return n + 1;
    int64_t lo = from, hi = n;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (reaches(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return hi;
}

const TextSegment* TextLine::LocalSegmentForXPos(int64_t x) const {
    if (words.empty()) return nullptr;
    float p = 0;
    const auto fx = static_cast<float>(x);
    for (const TextSegment& segment : words) {
        const auto w = static_cast<float>(segment.Width);
        if (p <= fx && fx <= p + w) return &segment;
        p += w;
    }
    return &words.back();
}

std::string TextLine::CharToDisplayAt(const GapBuffer& buffer, int64_t offset, bool showInvisibles) const {
    const int64_t at = Offset() + offset;
    if (at < 0 || at >= buffer.Length()) return "";  // past the text: nothing stands there
    const char32_t c = buffer.charAt32(at);
    if (c == U' ') return " ";
    if (c == U'\t') return TABCHAR;
    if (c == U'\n' || c == U'\r') return showInvisibles ? "\u00B6" : "";
    return utf8::encode(c);
}

}  // namespace vornic::editor

// TextLine: one line of the editor text. At once its range in the text
// (absolute offset, length with delimiter), the cache of its segments and
// placeholders, the highlight context left open at its end, its indentation
// and block state, its folding and visibility flags, its dirty flag and its
// gutter icon. Only the line index creates lines; it keeps them by
// shared_ptr and everything else compares them by identity.
//
// A long text keeps a hundred thousand lines, so the line is kept small: a
// range (with the length-changed event that marks it dirty), the few style
// and width-cache fields it shares with a segment, and its own state; the
// indentation states, mostly empty, live in a record made when one is set,
// and the attributes record is made when first asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/highlight/SymbolsDefinition.h"
#include "editor/lines/TextSegment.h"
#include "editor/support/CharSelection.h"
#include "editor/support/DataRange.h"
#include "editor/support/FontName.h"
#include "editor/support/TextLineAttributes.h"

namespace vornic::editor {

class GapBuffer;
class Graphics;
class HighlightContext;
class HighlightDefinition;
class HighlightDefinition;
class Scanner;
class TextPlaceholder;

class TextLine : public DataRange {
public:
    // A block rule: the identity of one block-start marker of the highlight
    // definition, compared by pointer only.
    using Rule = std::shared_ptr<Scanner>;

    // A shown, unfolded, clean line that owns a new attributes record.
    // Offset and length are stored without LengthChanged.
    TextLine(int64_t offset, int64_t length, int64_t delimiterLength, int64_t tabWidth, int64_t indent,
             int64_t isContinuedFromLine);
    ~TextLine() override;

    // Takes over old's attributes record (shared from now on), indentation
    // states and changed flag, block flags, block indent, block rules and
    // continuation line; then drops its own segments. Context, folded,
    // visible, isDirty, indent and the width cache stay its own.
    void AdoptLine(const TextLine& old);

    // Drops the line's segments so they are rebuilt before the next paint
    // or measurement; placeholders stay. The line's text changed, so its
    // colouring no longer tells what context it ends in.
    void InvalidateWords() {
        words.clear();
        coloured = false;
    }

    // The tab text becomes tabWidth blanks (none for 0 or less) and every
    // segment's cached width is forgotten.
    void setTabWidth(int64_t tabWidth);

    // Whether Width was measured in font at size (the whole-number size key).
    bool MeasuredWith(const FontName& font, int64_t size) const { return lastFont == font && lastSize == size; }
    void setMeasuredWith(const FontName& font, int64_t size) {
        lastFont = font;
        lastSize = size;
    }

    int64_t indent() const { return mIndent; }
    // Stores the level and clears NeedsIndentation.
    void setIndent(int64_t value) {
        mIndent = value;
        NeedsIndentation = false;
    }
    int64_t blockIndentation() const { return mBlock ? mBlock->blockIndent : 0; }
    const std::string& IndentationStateIn() const { return mBlock ? mBlock->stateIn : kNoState; }
    const std::string& IndentationStateOut() const { return mBlock ? mBlock->stateOut : kNoState; }

    // The changed-indentation-state flag, cleared by the read.
    bool ChangedIndentStateAndReset() {
        const bool changed = mChangedIndentState;
        mChangedIndentState = false;
        return changed;
    }

    // The line starts a block (with a block indent other than 0) whose rule
    // is rule, or any rule when rule is null.
    bool isBlockStart(const Scanner* rule) const {
        return mIsBlkStart && blockIndentation() != 0 && (rule == nullptr || rule == BlockStartRule().get());
    }
    // The line ends a block whose rule is rule, or any rule when null.
    bool isBlockEnd(const Scanner* rule) const {
        return mIsBlkEnd && (rule == nullptr || rule == BlockEndRule().get());
    }
    const Rule& BlockStartRule() const { return mBlock ? mBlock->startRule : kNoRule; }
    const Rule& BlockEndRule() const { return mBlock ? mBlock->endRule : kNoRule; }

    // Hands the line's block state (marks, rules, block indent,
    // indentation states) to next, which now holds the text that carried
    // it; this line keeps only the state carried into it, which it passes
    // on, opening and closing nothing.
    void HandBlockStateTo(TextLine& next);

    // Recomputes the indentation states and the block data of the line
    // from the definition's markers: stateIn is the state carried out of the
    // line above, text the line without delimiter and leading white space.
    void UpdateIndentationState(HighlightDefinition& definition, const std::string& stateIn, std::u32string_view text);

    // Sets the block state that the highlight definition's marker tests
    // found for the line (start indent and rule, end flag and rule).
    void setBlockState(int64_t blockIndent, Rule startRule, bool isEnd, Rule endRule);

    // The line's own attributes record (the same object every time; made
    // on the first request).
    const TextLineAttributesPtr& getAttributes() const {
        if (!mLineAttributes) mLineAttributes = std::make_shared<TextLineAttributes>();
        return mLineAttributes;
    }
    // Makes attributes the line's record, held by reference.
    void setAttributes(TextLineAttributesPtr attributes) { mLineAttributes = std::move(attributes); }
    const IconHandle& icon() const { return getAttributes()->Icon; }
    void setIcon(IconHandle picture) { getAttributes()->Icon = std::move(picture); }

    bool HasPlaceholders() const { return !placeholders.empty(); }
    // The first placeholder whose absolute start lies strictly after offset.
    std::shared_ptr<TextPlaceholder> NextPlaceholderFromOffset(int64_t offset) const;
    // The first placeholder strictly around the absolute offset.
    std::shared_ptr<TextPlaceholder> PlaceholderForOffset(int64_t offset) const;
    // Width truncated toward zero.
    int64_t TotalWidth() const { return static_cast<int64_t>(Width); }
    int64_t ScreenWidth() const { return TotalWidth(); }
    // The pixel shift of the text under visual indentation: indent, else 0.
    int64_t VisualIndent(bool indentVisually) const { return indentVisually ? mIndent : 0; }
    // Appends one painted range per segment with a background colour, at
    // the segment's absolute position, on line lineIndex.
    void AppendHighlightedWords(std::vector<CharSelectionPtr>& selections, int64_t lineIndex) const;
    // Appends the segment unless it is empty.
    void addWord(const TextSegment& segment) {
        if (segment.Length() != 0) words.push_back(segment);
    }

    // Whether the line carries at least one document symbol.
    bool hasLineSymbols() const { return LineSymbols != nullptr && !LineSymbols->empty(); }

    // ---- Segmentation and measuring (TextLineSegments.cpp) ----

    // A line longer than a segment can cover (TextSegment::kMaxLength) is
    // neither coloured nor split: both raise std::length_error and leave the
    // line as it was.

    // Colours the line through definition, starting inside openContext;
    // keeps the segments, placeholders, symbols and the context still open
    // at the end, which it returns. Without a definition: ParseLine.
    std::shared_ptr<HighlightContext> Highlight(HighlightDefinition* definition, const GapBuffer& buffer,
                                                const std::shared_ptr<HighlightContext>& openContext, Color color);
    // Plain segments at blanks, tabs and line ends, all in color.
    void ParseLine(const GapBuffer& buffer, Color color);
    // The width of the text up to endOffset (line-relative; negative: the
    // whole line) in g's font; reuses the widths that painting cached.
    // A whole segment measured here keeps its width (a line end's apart).
    float TextWidth(const GapBuffer& buffer, Graphics& g, bool showInvisibles, int64_t endOffset);
    // The first line-relative offset i, from <= i <= Length(), whose
    // TextWidth truncated toward zero is at least x; Length() + 1 when none
    // is. Widths grow with i, so this is what trying from, from + 1, ... in
    // turn gives, found by halving (a hit test on a long line).
    int64_t FirstOffsetReachingX(const GapBuffer& buffer, Graphics& g, bool showInvisibles, int64_t from,
                                 int64_t x);
    // The segment under x (pixels from the text's start), the last one past
    // the end, null without segments.
    const TextSegment* LocalSegmentForXPos(int64_t x) const;
    // The text shown for the character at offset (line-relative).
    std::string CharToDisplayAt(const GapBuffer& buffer, int64_t offset, bool showInvisibles) const;

    // ---- Drawing (editor/paint) ----

    // Draws the line with its text's left edge at x and its baseline at y.
    void Paint(const GapBuffer& buffer, Graphics& g, double x, double y, Color color, bool displayInvisible,
               int64_t selStart, int64_t selLength, bool drawLeadingWhitespace, bool indentVisually);
    // Prints the line within width from (x, y), wrapping or cutting it, and
    // returns the rows it takes. Only rows firstRow .. firstRow + rowCount
    // - 1 are drawn, row firstRow on baseline y; the others are laid out.
    // A line printed a page at a time goes on with a LinePrintCursor
    // (editor/paint), which lays it out once.
    int64_t PrinterPaint(const GapBuffer& buffer, Graphics& g, double x, double y, int64_t width, Color color,
                         bool displayInvisible, bool wrap, bool indentVisually, int64_t firstRow = 0,
                         int64_t rowCount = INT64_MAX);
    // The line's coloured spans for the code listings, text escaped.
    std::string HTMLPaint(const GapBuffer& buffer, bool displayInvisible, bool wrap, bool indentVisually);

    // The line's own style, applied on top of each segment's when it is
    // drawn (a painter can draw a whole line in italics), and the cache of
    // the whole line's measured width with the font and size it belongs to
    // (0: not measured).
    double Width = 0;
    int64_t lastSize = 0;
    FontName lastFont;
    // The text that stands for a tab: tab-width blanks.
    InternedText TABCHAR;
    std::shared_ptr<HighlightContext> Context;  // still open at the line's end
    // The context the line was last coloured from: a line whose context
    // above is still this one needs no new colouring.
    std::shared_ptr<HighlightContext> ContextIn;
    int64_t isContinuedFromLine = -1;
    // Of a folded line: how many lines after it the fold takes, its block's
    // as it stood when folded. Counted from the line, so lines put in or
    // taken out above it move the fold's last line with it.
    int64_t foldSpan = 0;
    // The document symbols highlighting found on the line; none before.
    std::shared_ptr<LineSymbolMap> LineSymbols;
    std::vector<std::shared_ptr<TextPlaceholder>> placeholders;
    std::vector<TextSegment> words;

protected:
    void LengthChanged() override { isDirty = true; }

private:
    // The block and indentation state of a line that has one (a block
    // start or end, a rule found, an indentation state set); most lines
    // have none and no record.
    struct BlockState {
        Rule endRule;
        Rule startRule;
        int64_t blockIndent = 0;
        std::string stateIn;
        std::string stateOut;
    };
    static const std::string kNoState;
    static const Rule kNoRule;
    BlockState& block();
    // Takes from's block state: marks, rules, block indent, indentation
    // states and their changed flag.
    void copyBlockState(const TextLine& from);
    void refuseOverlongLine() const;

    int64_t mIndent = 0;
    std::unique_ptr<BlockState> mBlock;
    mutable TextLineAttributesPtr mLineAttributes;
    // Kept beside the public flags below, in the same bytes.
    bool mChangedIndentState : 1 = true;
    bool mIsBlkEnd : 1 = false;
    bool mIsBlkStart : 1 = false;

public:
    int8_t delimiterLength = 0;  // 0, 1 (CR or LF) or 2 (CR+LF)
    bool Bold : 1 = false;
    bool Italic : 1 = false;
    bool Underline : 1 = false;
    // Written only by the line index (folding keeps its counts by them).
    bool folded : 1 = false;  // first line of a folded block
    // A folded line whose lines an unfold of a block of another rule
    // around it showed: it hides none of them until it is opened.
    bool foldShown : 1 = false;
    bool visible : 1 = true;
    bool highlighted : 1 = false;
    // ContextIn and Context are what colouring the line's present text
    // found (Highlight ran since the last change of the text): a line never
    // coloured says nothing by them.
    bool coloured : 1 = false;
    bool isDirty : 1 = false;
    bool NeedsIndentation : 1 = false;
    bool showInvisible : 1 = false;
};

using TextLinePtr = std::shared_ptr<TextLine>;

}  // namespace vornic::editor

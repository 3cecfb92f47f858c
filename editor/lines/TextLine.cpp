// TextLine: construction, adoption of a rebuilt line's state, tab width and
// block state.
#include "editor/lines/TextLine.h"

#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/TextPlaceholder.h"

namespace vornic::editor {

TextLine::TextLine(int64_t offset, int64_t length, int64_t delimiterLength_, int64_t tabWidth, int64_t indent,
                   int64_t isContinuedFromLine_)
    : DataRange(offset, length), delimiterLength(static_cast<int8_t>(delimiterLength_)) {
    // A line's width starts unmeasured at 0, not at a segment's -1.
    setTabWidth(tabWidth);
    setIndent(indent);
    isContinuedFromLine = isContinuedFromLine_;
}

TextLine::~TextLine() = default;

const std::string TextLine::kNoState;
const TextLine::Rule TextLine::kNoRule;

// Created on first write, so a line with no state or rules to keep carries only an empty pointer.
// Reach for it only when there is something to store.
TextLine::BlockState& TextLine::block() {
    if (!mBlock) mBlock = std::make_unique<BlockState>();
    return *mBlock;
}

// Copies the contents, so the two lines never share a BlockState. If from has none, this line's
// own is dropped, or old rules would linger. The flags live outside it and are copied either way.
void TextLine::copyBlockState(const TextLine& from) {
    if (from.mBlock)
        block() = *from.mBlock;
    else
        mBlock.reset();
    mChangedIndentState = from.mChangedIndentState;
    mIsBlkStart = from.mIsBlkStart;
    mIsBlkEnd = from.mIsBlkEnd;
}

// Offset, length and tab width are not taken from old.
void TextLine::AdoptLine(const TextLine& old) {
    mLineAttributes = old.getAttributes();
    copyBlockState(old);
    isContinuedFromLine = old.isContinuedFromLine;
    InvalidateWords();
}

// next must be filled before this line is reset. A line with state in "a" and out "b" passes both
// on and is left with "a" for both, no rules and no block marks. Its changed flag is raised after
// the copy, so next keeps the earlier value.
void TextLine::HandBlockStateTo(TextLine& next) {
    next.copyBlockState(*this);
    if (mBlock) {
        // Taken out first, because the reset below clears the whole state.
        std::string in = std::move(mBlock->stateIn);
        *mBlock = BlockState{};
        mBlock->stateOut = in;
        mBlock->stateIn = std::move(in);
    }
    mIsBlkStart = false;
    mIsBlkEnd = false;
    mChangedIndentState = true;
}

void TextLine::setTabWidth(int64_t tabWidth) {
    // A width of zero or less gives an empty string. The segments go back to unmeasured, since
    // their widths may have counted tabs.
    TABCHAR = std::string(tabWidth > 0 ? static_cast<size_t>(tabWidth) : 0, ' ');
    for (TextSegment& segment : words) segment.Width = -1;
}

void TextLine::UpdateIndentationState(HighlightDefinition& definition, const std::string& stateIn,
                                      std::u32string_view text) {
    // The incoming state is also the starting value for the outgoing one, until the tests below
    // find another. The changed flag is only raised in this method, never cleared.
    if (stateIn != IndentationStateIn()) {
        block().stateIn = stateIn;
        block().stateOut = stateIn;
        mChangedIndentState = true;
    }
    // With no text to test, the line is neither a start nor an end, and rules from its former text
    // are dropped.
    if (Length() == 0) {
        setBlockState(0, nullptr, false, nullptr);
        return;
    }
    // The tests keep a rule found before unless a marker matches, so they
    // start from the line's own rules.
    std::string newState;
    Rule startRule = BlockStartRule();
    const int64_t blockIndent = definition.IsBlockStart(text, IndentationStateIn(), newState, startRule);
    if (newState != IndentationStateOut()) {
        block().stateOut = newState;
        mChangedIndentState = true;
    }
    // The end test runs in the state the start test left.
    const std::string condition = newState;
    Rule endRule = BlockEndRule();
    // condition is a separate copy because newState is handed over as the output of the same call.
    const bool isEnd = definition.IsBlockEnd(text, condition, newState, endRule);
    if (newState != IndentationStateOut()) {
        block().stateOut = newState;
        mChangedIndentState = true;
    }
    setBlockState(blockIndent, std::move(startRule), isEnd, std::move(endRule));
}

void TextLine::setBlockState(int64_t blockIndent, Rule startRule, bool isEnd, Rule endRule) {
    mIsBlkStart = blockIndent != 0;
    mIsBlkEnd = isEnd;
    // Skips the allocation for plain lines; isEnd is already in its flag. Once a BlockState
    // exists, zero and null are written too, so that they replace the old values.
    if (!mBlock && blockIndent == 0 && !startRule && !endRule) return;  // nothing to keep
    BlockState& state = block();
    state.blockIndent = blockIndent;
    state.startRule = std::move(startRule);
    state.endRule = std::move(endRule);
}

void TextLine::AppendHighlightedWords(std::vector<CharSelectionPtr>& selections, int64_t lineIndex) const {
    for (const TextSegment& segment : words) {
        if (!segment.HasBackgroundColor) continue;
        // Segment offsets count from the line's start, while a selection takes them from the start
        // of the text.
        selections.push_back(std::make_shared<CharSelection>(Offset() + segment.Offset(), segment.Length(), lineIndex,
                                                             lineIndex, segment.BackgroundColor));
    }
}

std::shared_ptr<TextPlaceholder> TextLine::NextPlaceholderFromOffset(int64_t offset) const {
    for (const auto& p : placeholders) {
        // A placeholder starting exactly at offset is passed over. In a line at 100 with
        // placeholders at 5 and 20, offset 104 finds the first and 105 the second. The first match
        // is the nearest only if the list is in offset order.
        if (offset < p->Offset() + Offset()) return p;
    }
    return nullptr;
}

std::shared_ptr<TextPlaceholder> TextLine::PlaceholderForOffset(int64_t offset) const {
    for (const auto& p : placeholders) {
        if (p->InRange(offset - Offset())) return p;
    }
    return nullptr;
}

}  // namespace vornic::editor

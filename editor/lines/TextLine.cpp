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

TextLine::IndentationStates& TextLine::states() {
    if (!mStates) mStates = std::make_unique<IndentationStates>();
    return *mStates;
}

void TextLine::AdoptLine(const TextLine& old) {
    mLineAttributes = old.getAttributes();
    if (old.mStates)
        states() = *old.mStates;
    else
        mStates.reset();
    mChangedIndentState = old.mChangedIndentState;
    mIsBlkStart = old.mIsBlkStart;
    mIsBlkEnd = old.mIsBlkEnd;
    mBlockIndent = old.mBlockIndent;
    mBlockStartRule = old.mBlockStartRule;
    mBlockEndRule = old.mBlockEndRule;
    isContinuedFromLine = old.isContinuedFromLine;
    InvalidateWords();
}

void TextLine::setTabWidth(int64_t tabWidth) {
    TABCHAR = std::string(tabWidth > 0 ? static_cast<size_t>(tabWidth) : 0, ' ');
    for (TextSegment& segment : words) segment.Width = -1;
}

void TextLine::UpdateIndentationState(HighlightDefinition& definition, const std::string& stateIn,
                                      std::u32string_view text) {
    if (stateIn != IndentationStateIn()) {
        states().in = stateIn;
        states().out = stateIn;
        mChangedIndentState = true;
    }
    if (Length() == 0) {
        setBlockState(0, nullptr, false, nullptr);
        return;
    }
    std::string newState;
    mBlockIndent = definition.IsBlockStart(text, IndentationStateIn(), newState, mBlockStartRule);
    if (newState != IndentationStateOut()) {
        states().out = newState;
        mChangedIndentState = true;
    }
    // The end test runs in the state the start test left.
    const std::string condition = newState;
    mIsBlkEnd = definition.IsBlockEnd(text, condition, newState, mBlockEndRule);
    if (newState != IndentationStateOut()) {
        states().out = newState;
        mChangedIndentState = true;
    }
    mIsBlkStart = mBlockIndent != 0;
}

void TextLine::setBlockState(int64_t blockIndent, Rule startRule, bool isEnd, Rule endRule) {
    mBlockIndent = blockIndent;
    mIsBlkStart = blockIndent != 0;
    mBlockStartRule = std::move(startRule);
    mIsBlkEnd = isEnd;
    mBlockEndRule = std::move(endRule);
}

void TextLine::AppendHighlightedWords(std::vector<CharSelectionPtr>& selections, int64_t lineIndex) const {
    for (const TextSegment& segment : words) {
        if (!segment.HasBackgroundColor) continue;
        selections.push_back(std::make_shared<CharSelection>(Offset() + segment.Offset(), segment.Length(), lineIndex,
                                                             lineIndex, segment.BackgroundColor));
    }
}

std::shared_ptr<TextPlaceholder> TextLine::NextPlaceholderFromOffset(int64_t offset) const {
    for (const auto& p : placeholders) {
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

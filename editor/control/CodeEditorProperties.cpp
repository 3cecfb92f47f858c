// Collaborators, text, selection and view properties. Each collaborator is
// made by the first read of its property and reached only through it.
#include <algorithm>

#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/EditorHelpers.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/highlight/LinesLock.h"
#include "editor/highlight/ModifiedLineRangeManager.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/MessageCenter.h"
#include "editor/support/UndoManager.h"
#include "editor/support/UndoableReplace.h"

namespace vornic::editor {

std::shared_ptr<GapBuffer> CodeEditor::TextStorage() {
    if (!mTextstorage) {
        mTextstorage = std::make_shared<GapBuffer>();
        caretBlinker = std::make_shared<CaretBlinker>(std::weak_ptr<CaretRedraw>(shared_from_this()));
    }
    return mTextstorage;
}

std::shared_ptr<LineManager> CodeEditor::lines() {
    if (!mLines) {
        // A closed control makes no new index and stays off the message
        // bus: a late reader (a paint still delivered, the host reading the
        // line count) gets the index that Close dropped, which still agrees
        // with the buffer.
        if (mWindowIsClosing) {
            if (!mClosedLines) mClosedLines = std::make_shared<LineManager>(TextStorage(), TabWidth());
            return mClosedLines;
        }
        auto made = std::make_shared<LineManager>(TextStorage(), TabWidth());
        mLines = made;
        MessageCenter::registerForMessage(std::weak_ptr<MessageReceiver>(shared_from_this()), made->messageType());
    }
    return mLines;
}

std::shared_ptr<UndoManager> CodeEditor::UndoMgr() {
    if (!mUndomgr) mUndomgr = std::make_shared<UndoManager>();
    return mUndomgr;
}

std::shared_ptr<ModifiedLineRangeManager> CodeEditor::modifiedLines() {
    if (!mModifiedlines) mModifiedlines = std::make_shared<ModifiedLineRangeManager>();
    return mModifiedlines;
}

DataRange CodeEditor::VisibleLineRange() const { return mVisibleLineRange ? *mVisibleLineRange : DataRange(); }

DataRange& CodeEditor::VisibleLineRange() {
    if (!mVisibleLineRange) mVisibleLineRange = std::make_shared<DataRange>();
    return *mVisibleLineRange;
}

int64_t CodeEditor::MaxVisibleLines() {
    // Off the main thread the last value measured on it.
    if (!EditorGlobals::isMainThread()) return mMaxVisibleLines;
    const double fit = static_cast<double>(mHeight) / TextHeight();
    mMaxVisibleLines = truncate(std::min(fit, static_cast<double>(lines()->Count())));
    return mMaxVisibleLines;
}

double CodeEditor::TextHeight() {
    // What is cached is the font's height, truncated; a row is a pixel more.
    if (mTextHeight == 0) mTextHeight = truncate(tmpPicture()->graphics().FontHeight());
    return static_cast<double>(mTextHeight) + 1;
}

void CodeEditor::setTextHeight(double value) { mTextHeight = truncate(value); }

int64_t CodeEditor::RightMarginAtPixel() {
    if (mRightmargin == 0) mRightmargin = platform().defaultPageWidth();
    return mRightmargin;
}

void CodeEditor::setRightMarginAtPixel(int64_t value) {
    mRightmargin = value;
    Redraw(false);
}

void CodeEditor::setReadOnly(bool value) {
    mReadOnly = value;
    if (value) enableBlinker(false);
}

void CodeEditor::setScrollPosition(int64_t value) {
    changeScrollValues(ScrollPositionX(), value);
    Redraw(false);
}

void CodeEditor::setScrollPositionX(int64_t value) {
    changeScrollValues(value, ScrollPosition());
    Redraw(false);
}

void CodeEditor::setTabWidth(int64_t value) {
    const int64_t n = std::max<int64_t>(1, value);
    mIndentString.clear();
    mTabwidth = n;
    lines()->setTabWidth(n);
    updateDesiredColumn(-1);
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setTextColor(Color value) {
    mTextColor = value;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setTextFont(std::string_view value) {
    // Font names compare without regard to letter case.
    if (CaseMapping::fold(value) == CaseMapping::fold(mTextFont)) return;
    mTextFont = std::string(value);
    setTextHeight(0);
    InvalidateAllLines();
    CalculateMaxHorizontalSB();
    CalculateMaxVerticalSB();
    Redraw(false);
}

void CodeEditor::setTextSize(int64_t value) {
    if (value == mTextSize) return;
    mTextSize = value;
    setTextHeight(0);
    lastLongestLineLength = 0;
    lastLongestLinePixels = 0;
    MaxLineLengthChanged(lines()->LongestLineIdx());
    CalculateMaxHorizontalSB();
    CalculateMaxVerticalSB();
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setTextSelectionColor(Color value) {
    mTextselectioncolor = value == Color(0) ? platform().systemHighlightColor() : value;
}

std::string CodeEditor::Text() {
    auto buffer = TextStorage();
    return buffer->getText(0, buffer->Length());
}

std::string CodeEditor::SelText() { return TextStorage()->getText(SelStart(), SelLength()); }

void CodeEditor::setText(std::string_view value) {
    StopHighlighter();
    std::shared_ptr<LineManager> index = lines();
    LinesLock guard(*index);
    loadingDocument = true;
    setIgnoreRepaint(true);
    // Whichever step fails (a host's handler among them), the load flag and
    // the suppression level come back, so the control goes on repainting
    // and its messages are not taken for a load's.
    struct EndOfLoad {
        CodeEditor& editor;
        bool done = false;
        ~EndOfLoad() {
            if (done) return;
            editor.setIgnoreRepaint(false);
            editor.loadingDocument = false;
        }
    } endOfLoad{*this};
    mCaretline = 0;
    changeSelection(0, 0, false);
    std::shared_ptr<GapBuffer> buffer = TextStorage();
    // Bytes that are no UTF-8 become U+FFFD here, once, for the buffer and
    // the undo record alike.
    std::u32string text = utf8::toUtf32(value);
    if (disableReset) {
        UndoMgr()->Push(std::make_shared<UndoableReplace>(weak_from_this(), 0, buffer->Length(),
                                                          buffer->getText32(0, buffer->Length()), text,
                                                          TextLineAttributesList(), CaretPos(), CurrentEventID));
        disableReset = false;
    } else {
        UndoMgr()->Reset();
    }
    modifiedLines()->Clear();
    buffer->setText32(text);
    index->setText(buffer->Length());
    // Folding is too slow for very long texts: it is switched off above
    // 15000 lines and on again for a shorter text if it was on.
    if (index->Count() > 15000) {
        if (EnableLineFoldings()) enableLineFoldingSetting = true;
        setEnableLineFoldings(false);
    } else if (enableLineFoldingSetting) {
        setEnableLineFoldings(true);
    }
    raiseEvent(Events.TextChanged);
    Highlight();
    InvalidateAllLines();
    endOfLoad.done = true;
    setIgnoreRepaint(false);
    loadingDocument = false;
    Redraw(false);
}

void CodeEditor::setSelText(std::string_view value) {
    // Each assignment (paste, cut, an accepted completion) is an undo
    // group of its own.
    CurrentEventID = EditorGlobals::NewUndoEventID();
    private_replace(SelStart(), SelLength(), value, true, -1, false, false);
}

void CodeEditor::setSelStart(int64_t value) {
    changeSelection(value, 0, false);
    Redraw(false);
}

void CodeEditor::setSelLength(int64_t value) {
    changeSelection(SelStart(), value, false);
    Redraw(false);
}

int64_t CodeEditor::TextLength() const {
    // The buffer is made on first read, also through this const view.
    return const_cast<CodeEditor*>(this)->TextStorage()->Length();
}

void CodeEditor::setSyntaxDefinition(std::shared_ptr<HighlightDefinition> definition) {
    if (definition == mSyntaxDefinition) return;
    mSyntaxDefinition = definition;
    lines()->unfoldAll();
    InvalidateAllLines();
    if (CurrentDocumentSymbols) CurrentDocumentSymbols->clear();
    modifiedLines()->Clear();
    if (mHighlighter) {
        StopHighlighter();
        mHighlighter->definition = definition;
        lines()->MarkAllLinesAsChanged();
        // Until the next paint the highlighter takes MaxVisibleLines as the
        // number of lines on screen.
        VisibleLineRange().setLength(-1);
        Highlight();
    }
    if (!definition) raiseEvent(Events.HighlightingComplete);
}

DrawablePicturePtr CodeEditor::tmpPicture() {
    if (!sharedTmpPicture) sharedTmpPicture = EditorGlobals::pictureFactory().NewPicture(2, 2);
    Graphics& g = sharedTmpPicture->graphics();
    g.setTextFont(mTextFont);
    g.setTextSize(static_cast<double>(static_cast<float>(mTextSize)));
    g.setBold(false);
    g.setItalic(false);
    g.setUnderline(false);
    return sharedTmpPicture;
}

DrawablePicturePtr CodeEditor::RightMarginLineImage() {
    if (!mRightmarginlineimage) {
        auto picture = EditorGlobals::pictureFactory().NewPicture(1, 1);
        Graphics& g = picture->graphics();
        g.setForeColor(Color(0xFF0000));
        g.FillRect(0, 0, 1, 1);
        // Grey &cAAAAAA in the mask: a third opaque.
        Graphics& mask = picture->Mask().graphics();
        mask.setForeColor(Color(0xAAAAAA));
        mask.FillRect(0, 0, 1, 1);
        mRightmarginlineimage = picture;
    }
    return mRightmarginlineimage;
}

}  // namespace vornic::editor

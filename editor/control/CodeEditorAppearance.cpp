// Appearance and gutter properties: each setter stores its value, does its
// follow-up work in a fixed order, then asks for a repaint (Redraw(false),
// which honours IgnoreRepaint). The gutter width is measured once and
// cached until an assignment to LineNumOffset clears it.
#include <string>

#include "editor/control/CodeEditor.h"
#include "editor/control/EditorHelpers.h"
#include "editor/support/CharSelectionManager.h"

namespace vornic::editor {

void CodeEditor::setBackColor(Color value) {
    mBackColor = value;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setBorder(bool value) {
    mDrawFrame = value;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setBorderColor(Color value) {
    mFrameColor = value;
    Redraw(false);
}

void CodeEditor::setCaretColor(Color value) {
    mCaretColor = value;
    Redraw(false);
}

void CodeEditor::setDirtyLinesColor(Color value) {
    mDirtylinescolor = value;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setDisplayDirtyLines(bool value) {
    mDisplaydirtylines = value;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setDisplayInvisibleCharacters(bool value) {
    mDisplayInvisibleCharacters = value;
    updateDesiredColumn(-1);
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setDisplayLineNumbers(bool value) {
    mDisplayLineNumbers = value;
    updateDesiredColumn(-1);
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setDisplayRightMarginMarker(bool value) {
    mDisplayrightmarginmarker = value;
    Redraw(false);
}

void CodeEditor::setEnableLineFoldings(bool value) {
    // Unfolding comes first: when it fails, the old value stays.
    if (mEnablelinefoldings && !value) lines()->unfoldAll();
    mEnablelinefoldings = value;
    setLineNumOffset(0);
    updateDesiredColumn(-1);
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setGutterBackgroundColor(Color value) {
    mGutterBackgroundColor = value;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setGutterSeparationLineColor(Color value) {
    mGutterSeparationLineColor = value;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setIgnoreRepaint(bool value) {
    if (mIgnoreRepaintCount < 0) mIgnoreRepaintCount = 0;
    if (value)
        ++mIgnoreRepaintCount;
    else if (mIgnoreRepaintCount > 0)
        --mIgnoreRepaintCount;
}

// The indentation modes re-indent the whole text when they change; the
// re-indentation invalidates the lines it changes, so no repaint request here.
void CodeEditor::setIndentVisually(bool value) {
    if (value == mIndentVisually) return;
    mIndentVisually = value;
    ReindentText();
}

void CodeEditor::setKeepEntireTextIndented(bool value) {
    if (value == mKeepEntireTextIndented) return;
    mKeepEntireTextIndented = value;
    ReindentText();
}

void CodeEditor::setLeftMarginOffset(int64_t value) {
    mLeftMarginOffset = value;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setLineNumbersColor(Color value) {
    mLineNumbersColor = value;
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setLineNumbersTextFont(std::string_view value) {
    mLinenumberstextfont = std::string(value);
    setLineNumOffset(0);
    InvalidateAllLines();
    Redraw(false);
}

void CodeEditor::setLineNumbersTextSize(int64_t value) {
    mLinenumberstextsize = value;
    setLineNumOffset(0);
    InvalidateAllLines();
    Redraw(false);
}

int64_t CodeEditor::LineNumOffset() {
    // Without line numbers the gutter has no width, folding or not, and
    // nothing is cached.
    if (!mDisplayLineNumbers) return 0;
    if (mlineNumOffset != 0) return mlineNumOffset;
    Graphics& g = tmpPicture()->graphics();
    g.setTextFont(mLinenumberstextfont);
    g.setTextSize(static_cast<double>(mLinenumberstextsize));
    g.setBold(true);
    // Never narrower than "22", so the gutter does not jump at 10 lines.
    const int64_t n = std::max<int64_t>(22, lines()->Count());
    mlineNumOffset = truncate(g.StringWidth(std::to_string(n)) + 10);
    if (mEnablelinefoldings) mlineNumOffset += PictureWidthOf(BlockStartImage()) + 2;
    return mlineNumOffset;
}

std::shared_ptr<CodeEditor::LineSet> CodeEditor::BookmarkTable() {
    if (!mBookmarktable) mBookmarktable = std::make_shared<LineSet>();
    return mBookmarktable;
}

std::shared_ptr<CodeEditor::LineSet> CodeEditor::invalidLines() {
    if (!mInvalidlines) mInvalidlines = std::make_shared<LineSet>();
    return mInvalidlines;
}

std::shared_ptr<CharSelectionManager> CodeEditor::HighlightedRanges() {
    if (!mHighlightedranges) mHighlightedranges = std::make_shared<CharSelectionManager>();
    return mHighlightedranges;
}

}  // namespace vornic::editor

namespace vornic::editor {

void CodeEditor::setCaretPos(int64_t value) {
    if (value == mCaretPos) return;
    changeSelection(value, 0, false);
}

int64_t CodeEditor::caretDesiredColumn() {
    const int64_t offset = desiredColumnCharPos < 0 ? CaretPos() : desiredColumnCharPos;
    double x = 0, y = 0;
    XYAtCharPos(offset, x, y);
    return static_cast<int64_t>(x - static_cast<double>(LineNumOffset()) - static_cast<double>(LeftMarginOffset()) +
                                static_cast<double>(ScrollPositionX()));
}

}  // namespace vornic::editor

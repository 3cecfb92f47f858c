// CodeEditor: the code editor control, in plain C++. It keeps the text in
// its own gap buffer and line index, paints text, gutter, selection and
// caret through Graphics, takes keys, mouse and drops through its Event_
// hooks, and tells its host what happens through nullable event slots
// (Events). A QWidget adapter (editor/widget/CodeEditorWidget) hosts it on
// screen; tests drive it through the recording fakes.
//
// The class is declared here whole; its operations are defined in one file
// per subsystem (CodeEditorPaint.cpp, CodeEditorKeys.cpp, ...), each section
// below naming its file. Collaborators are made by the first read of their
// property, never by the constructor. Everything runs on the main thread.
//
// Scopes: the control's public operations are public here; those its own
// subsystems share are protected, so that a test can reach them through a
// subclass. Members marked "(private)" are the control's own business: no
// host or subclass should rely on them. Operations are not virtual: nothing
// overrides them; only the model's interfaces are implemented (override).
// The undo records' interface (UndoTarget) is implemented by the editing
// section together with the text-change core.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "editor/control/ControlSeams.h"
#include "editor/control/SymbolLines.h"
#include "editor/highlight/HighlightHost.h"
#include "editor/lines/LineManager.h"
#include "editor/lines/TextLine.h"
#include "editor/lines/TextSegment.h"
#include "editor/paint/DrawablePicture.h"
#include "editor/paint/Graphics.h"
#include "editor/support/CaretBlinker.h"
#include "editor/support/CharSelection.h"
#include "editor/support/Color.h"
#include "editor/support/DataRange.h"
#include "editor/support/Message.h"
#include "editor/support/TextLineAttributes.h"
#include "editor/support/UndoTarget.h"
#include "editor/support/Variant.h"

namespace vornic::editor {

class CharSelectionManager;
class CodeEditorPrinter;
class GapBuffer;
class HighlightDefinition;
class LineHighlighter;
class ModifiedLineRangeManager;
struct PaintPass;
class TextPlaceholder;
class Timer;
class UndoManager;
struct AutocompleteOptions;
struct DocumentSymbol;

// Input seams (InputSeams.h): the platform's drag item and menu item.
class DragItem;
class MenuItem;
struct InputSeams;

// The outline of the block under the mouse in the gutter: its first line
// and its rectangle ("x" from the text area's left edge, "y" from the top
// of the control); all whole numbers.
struct BlockOutline {
    int64_t startLine = 0;
    int64_t x = 0;
    double y = 0;
    int64_t w = 0;
    double h = 0;
};

// The control's events. A slot the host leaves empty is skipped; a result
// then counts as false, null or 0. Handlers run at once, on the raising
// thread; AskRedraw may come from any thread and must only schedule work.
struct CodeEditorEvents {
    std::function<std::shared_ptr<AutocompleteOptions>(const std::string& prefix)> AutocompleteOptionsForPrefix;
    std::function<void()> BlockCharsMatched;  // declared; nothing raises it
    std::function<void()> Close;
    std::function<bool(MenuItem& base, int64_t x, int64_t y)> ConstructContextualMenu;
    std::function<void()> EnableMenuItems;
    std::function<void()> GotFocus;
    std::function<void(int64_t line, int64_t x, int64_t y)> GutterClicked;
    std::function<void()> HighlightingComplete;
    std::function<void()> HorizontalScrollValueChanged;
    std::function<bool(const std::string& key)> KeyDown;
    std::function<void(int64_t count)> LineCountChanged;
    std::function<void()> LostFocus;
    std::function<void(float width)> MaxLineLengthChanged;
    std::function<bool(int64_t x, int64_t y)> MouseDown;
    std::function<void()> MouseExit;
    std::function<void(int64_t x, int64_t y)> MouseMove;
    std::function<void(int64_t x, int64_t y)> MouseUp;
    std::function<void()> Open;
    std::function<void(int64_t line, Graphics& g, int64_t x, int64_t y, int64_t width, int64_t height)> PaintAboveLine;
    std::function<void(int64_t line, Graphics& g, int64_t x, int64_t y, int64_t width, int64_t height)> PaintBelowLine;
    std::function<void(Graphics& g, int64_t gutterWidth)> PaintOver;
    std::function<void(const std::string& label, int64_t line, const TextLinePtr& textLine,
                       const std::shared_ptr<TextPlaceholder>& placeholder, bool doubleClick)>
        PlaceholderSelected;
    std::function<void()> ScrollValuesChanged;
    std::function<void(int64_t line, int64_t column, int64_t length)> SelChanged;
    std::function<bool(int64_t& x, int64_t& y)> ShouldDisplaySuggestionWindowAtPos;
    std::function<bool(const std::string& key, bool hasOptions)> ShouldTriggerAutocomplete;
    std::function<void()> TextChanged;
    std::function<void(int64_t offset, const std::string& text)> TextInserted;
    std::function<void(int64_t offset, const std::string& text)> TextRemoved;
    std::function<bool(int64_t line, Color& color)> UseBackgroundColorForLine;
    std::function<IconHandle(int64_t line)> UseBookmarkIconForLine;
    std::function<void()> VerticalScrollValueChanged;
    std::function<void()> AskRedraw;
};

class CodeEditor : public std::enable_shared_from_this<CodeEditor>,
                   public UndoTarget,
                   public CaretRedraw,
                   public MessageReceiver,
                   public HighlightHost {
public:
    // ------------------------------------------------------------------
    // Core: lifecycle (CodeEditor.cpp)
    // ------------------------------------------------------------------

    // A new control, repaint suppression one level up (the host lowers it
    // by setting IgnoreRepaint False among its initial values). Without a
    // platform the control runs headless.
    static std::shared_ptr<CodeEditor> create(std::shared_ptr<ControlPlatform> platform = nullptr);
    ~CodeEditor() override;
    CodeEditor(const CodeEditor&) = delete;
    CodeEditor& operator=(const CodeEditor&) = delete;

    // The window opens the control once and closes it once.
    void Event_Open();
    void Event_Close();

    // The host's event slots.
    CodeEditorEvents Events;

    ControlPlatform& platform() { return *mPlatform; }
    const ControlPlatform& platform() const { return *mPlatform; }

    // The base control's size in pixels, kept by the host.
    int64_t Width() const { return mWidth; }
    int64_t Height() const { return mHeight; }
    void setSize(int64_t width, int64_t height);

    // Empties every class-wide field (EditorGlobals::resetForTests runs it).
    static void resetClassWideState();

    // True once Event_Close has run: the control then takes no messages,
    // paints nothing and makes no new line index.
    bool isClosed() const { return mWindowIsClosing; }

    // ------------------------------------------------------------------
    // Core: appearance and gutter properties (CodeEditorAppearance.cpp)
    // ------------------------------------------------------------------

    Color BackColor() const { return mBackColor; }
    void setBackColor(Color value);
    bool Border() const { return mDrawFrame; }
    void setBorder(bool value);
    Color BorderColor() const { return mFrameColor; }
    void setBorderColor(Color value);
    Color CaretColor() const { return mCaretColor; }
    void setCaretColor(Color value);
    int64_t CaretLine() const { return mCaretline; }
    int64_t CaretPos() const override { return mCaretPos; }
    void setCaretPos(int64_t value);
    Color DirtyLinesColor() const { return mDirtylinescolor; }
    void setDirtyLinesColor(Color value);
    bool DisplayDirtyLines() const { return mDisplaydirtylines; }
    void setDisplayDirtyLines(bool value);
    bool DisplayInvisibleCharacters() const { return mDisplayInvisibleCharacters; }
    void setDisplayInvisibleCharacters(bool value);
    bool DisplayLineNumbers() const { return mDisplayLineNumbers; }
    void setDisplayLineNumbers(bool value);
    bool DisplayRightMarginMarker() const { return mDisplayrightmarginmarker; }
    void setDisplayRightMarginMarker(bool value);
    bool EnableLineFoldings() const override { return mEnablelinefoldings; }
    void setEnableLineFoldings(bool value);
    Color GutterBackgroundColor() const { return mGutterBackgroundColor; }
    void setGutterBackgroundColor(Color value);
    Color GutterSeparationLineColor() const { return mGutterSeparationLineColor; }
    void setGutterSeparationLineColor(Color value);
    int64_t GutterWidth() { return LineNumOffset(); }
    bool IgnoreRepaint() const { return mIgnoreRepaintCount > 0; }
    void setIgnoreRepaint(bool value);
    bool IndentVisually() const override { return mIndentVisually; }
    void setIndentVisually(bool value);
    bool KeepEntireTextIndented() const { return mKeepEntireTextIndented; }
    void setKeepEntireTextIndented(bool value);
    int64_t LeftMarginOffset() const { return mLeftMarginOffset; }
    void setLeftMarginOffset(int64_t value);
    Color LineNumbersColor() const { return mLineNumbersColor; }
    void setLineNumbersColor(Color value);
    const std::string& LineNumbersTextFont() const { return mLinenumberstextfont; }
    void setLineNumbersTextFont(std::string_view value);
    int64_t LineNumbersTextSize() const { return mLinenumberstextsize; }
    void setLineNumbersTextSize(int64_t value);

    // The control that most recently gained the keyboard focus (class-wide;
    // cleared only by the Close of that control).
    static std::shared_ptr<CodeEditor> CurrentFocusedField();

protected:
    using LineSet = std::set<int64_t>;

    // The bookmarked lines (keys only), made empty on first read.
    std::shared_ptr<LineSet> BookmarkTable();
    void setBookmarkTable(std::shared_ptr<LineSet> table) { mBookmarktable = std::move(table); }
    // The lines waiting for repaint (-1 stands for all), made on first read.
    std::shared_ptr<LineSet> invalidLines();
    void setInvalidLines(std::shared_ptr<LineSet> table) { mInvalidlines = std::move(table); }
    // The extra highlighted character ranges, made on first read.
    std::shared_ptr<CharSelectionManager> HighlightedRanges();
    void setHighlightedRanges(std::shared_ptr<CharSelectionManager> ranges) { mHighlightedranges = std::move(ranges); }
    // The pixel column that vertical caret moves keep, in text coordinates.
    int64_t caretDesiredColumn();
    // The gutter width, measured once and cached; any assignment clears it.
    int64_t LineNumOffset();
    void setLineNumOffset(int64_t) { mlineNumOffset = 0; }

    Color mBackColor;                         // (private)
    std::shared_ptr<LineSet> mBookmarktable;  // (private)
    Color mCaretColor;                        // (private)
    int64_t mCaretline = 0;                   // (private)
    int64_t mCaretPos = 0;                    // (private)
    Color mDirtylinescolor = Color(0xFF9999); // (private)
    bool mDisplaydirtylines = false;          // (private)
    bool mDisplayInvisibleCharacters = false; // (private)
    bool mDisplayLineNumbers = false;         // (private)
    bool mDisplayrightmarginmarker = false;   // (private)
    bool mDrawFrame = false;                  // (private)
    bool mEnablelinefoldings = false;         // (private)
    Color mFrameColor;                        // (private)
    Color mGutterBackgroundColor;             // (private)
    Color mGutterSeparationLineColor;         // (private)
    std::shared_ptr<CharSelectionManager> mHighlightedranges;  // (private)
    int64_t mIgnoreRepaintCount = 0;          // (private) never below 0
    bool mIndentVisually = false;             // (private)
    std::shared_ptr<LineSet> mInvalidlines;   // (private)
    bool mKeepEntireTextIndented = false;     // (private)
    int64_t mLeftMarginOffset = 0;            // (private)
    Color mLineNumbersColor;                  // (private)
    std::string mLinenumberstextfont = "System";  // (private)
    int64_t mLinenumberstextsize = 9;         // (private)
    int64_t mlineNumOffset = 0;               // (private) 0 = measure again

public:
    // ------------------------------------------------------------------
    // Core: collaborators, text, selection and view (CodeEditorProperties.cpp)
    // ------------------------------------------------------------------

    // The first read makes each collaborator. After Close, lines() makes
    // none and registers nothing: late readers get the index Close dropped.
    int64_t MaxVisibleLines() override;
    bool ReadOnly() const { return mReadOnly; }
    void setReadOnly(bool value);
    int64_t RightMarginAtPixel();
    void setRightMarginAtPixel(int64_t value);
    int64_t ScrollPosition() const { return mscrollPosition; }
    void setScrollPosition(int64_t value);
    int64_t ScrollPositionX() const { return mScrollPositionX; }
    void setScrollPositionX(int64_t value);
    int64_t SelLength() const { return mSelLength; }
    void setSelLength(int64_t value);
    int64_t SelStart() const { return mSelStart; }
    void setSelStart(int64_t value) override;
    std::string SelText();
    void setSelText(std::string_view value);
    const std::shared_ptr<HighlightDefinition>& SyntaxDefinition() const { return mSyntaxDefinition; }
    void setSyntaxDefinition(std::shared_ptr<HighlightDefinition> definition);
    int64_t TabWidth() const { return mTabwidth; }
    void setTabWidth(int64_t value);
    // The whole text, UTF-8 (bytes that are no UTF-8 became U+FFFD).
    std::string Text();
    void setText(std::string_view value);
    Color TextColor() const { return mTextColor; }
    void setTextColor(Color value);
    const std::string& TextFont() const { return mTextFont; }
    void setTextFont(std::string_view value);
    // One row: the measured font height, truncated, plus one pixel.
    double TextHeight();
    void setTextHeight(double value);
    int64_t TextLength() const override;
    Color TextSelectionColor() const { return mTextselectioncolor; }
    void setTextSelectionColor(Color value);
    int64_t TextSize() const { return mTextSize; }
    void setTextSize(int64_t value);
    bool ThickInsertionPoint() const { return mThickInsertionPoint; }
    void setThickInsertionPoint(bool value) { mThickInsertionPoint = value; }
    std::shared_ptr<UndoManager> UndoMgr();
    void setUndoMgr(std::shared_ptr<UndoManager> manager) { mUndomgr = std::move(manager); }
    // The lines on screen as the last paint drew them (Offset: first line,
    // Length: lines drawn); made on first use.
    DataRange VisibleLineRange() const override;
    DataRange& VisibleLineRange();
    void setVisibleLineRange(std::shared_ptr<DataRange> range) { mVisibleLineRange = std::move(range); }

    // One-shot: the next Text assignment is recorded as one undoable step
    // instead of emptying the undo history.
    bool disableReset = false;
    // Folding was on when a text of more than 15000 lines switched it off;
    // a later text of at most 15000 lines switches it on again.
    bool enableLineFoldingSetting = false;

protected:
    std::shared_ptr<LineManager> lines();
    void setLines(std::shared_ptr<LineManager> manager) { mLines = std::move(manager); }
    std::shared_ptr<ModifiedLineRangeManager> modifiedLines();
    void setModifiedLines(std::shared_ptr<ModifiedLineRangeManager> manager) { mModifiedlines = std::move(manager); }
    // Makes the caret blinker together with the buffer.
    std::shared_ptr<GapBuffer> TextStorage();
    void setTextStorage(std::shared_ptr<GapBuffer> buffer) { mTextstorage = std::move(buffer); }
    // The class-wide right margin line: 1 by 1, red at a third opacity.
    static DrawablePicturePtr RightMarginLineImage();
    // The measuring picture, its graphics set to the text font and size,
    // plain style, at every call.
    DrawablePicturePtr tmpPicture();

    std::shared_ptr<CaretBlinker> caretBlinker;
    bool loadingDocument = false;              // (private) while Text is assigned
    std::shared_ptr<LineManager> mLines;       // (private)
    std::shared_ptr<LineManager> mClosedLines; // (private) the index Close dropped
    int64_t mMaxVisibleLines = 0;              // (private)
    std::shared_ptr<ModifiedLineRangeManager> mModifiedlines;  // (private)
    bool mReadOnly = false;                    // (private)
    int64_t mRightmargin = 0;                  // (private) 0 = the default page's width
    int64_t mscrollPosition = 0;               // (private)
    int64_t mScrollPositionX = 0;              // (private)
    int64_t mSelLength = 0;                    // (private)
    int64_t mSelStart = 0;                     // (private)
    std::shared_ptr<HighlightDefinition> mSyntaxDefinition;  // (private)
    int64_t mTabwidth = 4;                     // (private)
    Color mTextColor;                          // (private)
    std::string mTextFont;                     // (private) Open sets "System" when empty
    int64_t mTextHeight = 0;                   // (private) 0 = measure again
    Color mTextselectioncolor;                 // (private)
    int64_t mTextSize = 0;                     // (private) Open sets 12 when 0
    std::shared_ptr<GapBuffer> mTextstorage;   // (private)
    bool mThickInsertionPoint = true;          // (private)
    std::shared_ptr<UndoManager> mUndomgr;     // (private)
    std::shared_ptr<DataRange> mVisibleLineRange;  // (private)
    DrawablePicturePtr sharedTmpPicture;       // (private)

    // ------------------------------------------------------------------
    // Core: gutter marker pictures (CodeEditorMarkers.cpp)
    // ------------------------------------------------------------------

    // Class-wide masked pictures made once from the resource bitmaps
    // "bookmarksimg.bmp", "blockEndMarker.bmp", "blockFoldedMarker.bmp" and
    // "blockStartMarker.bmp"; null while a bitmap cannot be loaded.
    static DrawablePicturePtr BlockEndImage();
    static DrawablePicturePtr BlockFoldedImage();
    static DrawablePicturePtr BlockStartImage();
    static DrawablePicturePtr BookmarkImage();
    // The width of a marker picture; 0 for none, so a missing bitmap never
    // breaks the gutter.
    static int64_t PictureWidthOf(const DrawablePicturePtr& picture);
    static int64_t PictureHeightOf(const DrawablePicturePtr& picture);

    // The class-wide caches behind the pictures above (private).
    static DrawablePicturePtr& mBlockendimage;
    static DrawablePicturePtr& mBlockfoldedimage;
    static DrawablePicturePtr& mBlockstartimage;
    static DrawablePicturePtr& mBookmarkimage;
    static DrawablePicturePtr& mRightmarginlineimage;

    // ------------------------------------------------------------------
    // Core: lifecycle state (CodeEditor.cpp)
    // ------------------------------------------------------------------

    explicit CodeEditor(std::shared_ptr<ControlPlatform> platform);

    std::shared_ptr<ControlPlatform> mPlatform;
    int64_t mWidth = 0;
    int64_t mHeight = 0;
    bool mWindowIsClosing = false;  // (private) set by Close
    // Two timers that nothing starts; Close switches them off and drops them.
    std::unique_ptr<Timer> mHighlightTimer;  // (private)
    std::unique_ptr<Timer> mRedrawTimer;     // (private)

    // Class-wide: the control from which a text drag is under way, and the
    // one that last gained the focus. Weak: a destroyed control is none.
    static std::weak_ptr<CodeEditor> DragSource;            // (private)
    static std::weak_ptr<CodeEditor> mCurrentfocusedfield;  // (private)
    static void setCurrentFocusedField(const std::shared_ptr<CodeEditor>& field);

public:
    // ------------------------------------------------------------------
    // Core: operations for the host (CodeEditorOperations.cpp)
    // ------------------------------------------------------------------

    // The editor's HighlightHost: the line index (never null).
    std::shared_ptr<LineManager> private_lines() override;

    // ------------------------------------------------------------------
    // Rendering: repaint requests and invalidation (CodeEditorInvalidate.cpp)
    // ------------------------------------------------------------------

    void Redraw(bool force);
    void RedrawCaret() override;
    void InvalidateLine(int64_t line) override;
    void InvalidateAllLines();
    void ForceHonorRepaint();

protected:
    void enableBlinker(bool enable);
    void redrawThreadSafe();  // (private) raises AskRedraw

    bool CaretState = false;         // (private) the caret's blink phase
    bool fullRefresh = false;
    bool mRedrawCaret = false;       // (private)
    bool mRedrawEverything = false;  // (private)

public:
    // ------------------------------------------------------------------
    // Rendering: scroll model and scroll bars (CodeEditorScroll.cpp)
    // ------------------------------------------------------------------

    void SetScrollbars(std::shared_ptr<ScrollBar> horizontal, std::shared_ptr<ScrollBar> vertical);

    // Pixels kept free right of the caret and of the longest line.
    int64_t RightScrollMargin = 150;

protected:
    void changeScrollValues(int64_t x, int64_t line);
    void CalculateMaxHorizontalSB();
    void CalculateMaxVerticalSB();
    void LineCountChanged(int64_t count);
    void MaxLineLengthChanged(int64_t lineIndex);
    void PageDown();
    void PageUp();
    void ScrollEnd();
    void ScrollHome();
    int64_t visibleAndHiddenLines();  // (private)

    std::shared_ptr<ScrollBar> horizontalSB;
    std::shared_ptr<ScrollBar> verticalSB;
    int64_t lastLongestLineLength = 0;
    float lastLongestLinePixels = 0;

public:
    // ------------------------------------------------------------------
    // Rendering: paint pass (CodeEditorPaint*.cpp) and coordinate mapping
    // (CodeEditorMapping.cpp)
    // ------------------------------------------------------------------

    void Event_Paint(Graphics& g, const std::vector<PaintArea>& areas);
    int64_t CharPosAtXY(int64_t x, int64_t y);
    void XYAtCharPos(int64_t offset, double& x, double& y);

protected:
    void drawContents(Graphics& g);  // (private)
    void PaintCaret(int64_t offset, Graphics& g, int64_t gutterWidth);
    void getFieldXY(double& x, double& y);
    int64_t offsetForXPos(const TextLinePtr& line, int64_t x);
    DrawablePicturePtr SelectedTextDragImage();
    void ViewToCharPos(int64_t offset);
    void ViewToCharPos(int64_t line, int64_t offset);
    float XposForOffset(const TextLinePtr& line, int64_t offset);
    void XYAtCharPos(int64_t offset, int64_t line, double& x, double& y);

    int64_t lastDrawnTopLine = 0;
    std::shared_ptr<CharSelection> previouslyDrawnSelection;

    // (private) The pass's parts, over its local state (PaintPass.h).
    void paintGutterBackground(PaintPass& pass);
    void paintLineText(PaintPass& pass);
    void paintRange(PaintPass& pass, const CharSelection& range);
    void paintLineGutter(PaintPass& pass);
    void finishPaint(PaintPass& pass);
    void paintBlockVeil(Graphics& g);
    // (private) Measures a line's segments that have no width yet in g's
    // font, so the segment under a point can be found.
    void ensureSegmentWidths(TextLine& line, Graphics& g);
    // (private) The rows of text wrapped at width in g's font.
    static std::vector<std::string> wrapText(Graphics& g, const std::string& text, double width);
    // Asks again for the paint that a highlighter run holding the lines
    // made wait; the highlighter's end-of-run handling calls it.
    void repaintAfterHighlighterRun();

    // (private) A pass found the lines held by a highlighter run.
    bool mPaintWaitsForHighlighter = false;

public:
    // ------------------------------------------------------------------
    // Editing and selection (CodeEditorEdit.cpp, CodeEditorSelection.cpp,
    // CharScanners.cpp)
    // ------------------------------------------------------------------

    void AppendText(std::string_view text);
    int64_t CaretColumn();
    int64_t CharPosAtLineNum(int64_t line);
    std::string GetLine(int64_t line);
    void Insert(int64_t offset, std::string_view text);
    void Insert(int64_t offset, std::u32string_view text, LineEndings endings) override;
    int64_t LineCount();
    std::string LineDelimiter();
    int64_t LineNumAtCharPos(int64_t offset);
    int64_t LineOffset(int64_t line);
    void private_remove(int64_t offset, int64_t length, bool moveCaretBack) override;
    // The editing core's replacement, as typing, pasting and indentation
    // call it: the text's line endings become the document's.
    void private_replace(int64_t offset, int64_t length, std::string_view text, bool markDirty,
                         int64_t undoGroup, bool keepSelection, bool noBracketCheck);
    // The same over code points; undo and redo keep their text verbatim
    // (LineEndings::Keep). A range outside the text raises before anything
    // is recorded or changed.
    void private_replace(int64_t offset, int64_t length, std::u32string_view text, bool markDirty,
                         int64_t undoGroup, bool keepSelection, bool noBracketCheck,
                         LineEndings endings) override;
    void Replace(int64_t offset, int64_t length, std::string_view text, bool markDirty);
    void SelectAll();
    void SelectLine(int64_t line, bool redraw);
    std::string Text(int64_t offset, int64_t length);
    void setAttributesOfLinesInRange(int64_t offset, int64_t length, const TextLineAttributesList& attrs) override;

    // Every text change removes the extra highlighted ranges.
    bool ClearHighlightedRangesOnTextChange = true;

protected:
    void changeSelection(int64_t start, int64_t length, bool doubleClick);
    std::optional<TextSegment> CurrentWord();
    void HandleTextChanged();
    void internalReplace(int64_t offset, int64_t length, std::string_view text);  // (private)
    // A selection that a change left running past the end of the text is
    // cut at the end (a removal that leaves the selection alone).
    void clampSelectionToText();  // (private)
    // A change may leave the caret's offset as it was while the lines
    // before it gained or lost a line break (a redo that ends where the
    // caret already stood, a removal ahead of it): the caret line is looked
    // up again, so the line the host hears of and the keys move from is
    // the caret's own.
    void followCaretLine();  // (private)
    bool IsAlpha(std::string_view ch);
    bool IsWhitespace(std::string_view ch);
    std::string LTrimLines(std::string_view text);  // (private)
    bool matchesRegex(std::string_view text, std::string_view pattern);
    int64_t nextAlpha(int64_t offset);
    int64_t nextCharInSet(int64_t offset, std::string_view set);
    int64_t nextNonAlpha(int64_t offset);
    int64_t nextNonWhitespace(int64_t offset, int64_t limit);
    int64_t previousAlpha(int64_t offset);
    int64_t previousCharInSet(int64_t offset, std::string_view set);
    int64_t previousLineDelimiter(int64_t offset);
    int64_t previousNonAlpha(int64_t offset);
    int64_t previousNonWhitespace(int64_t offset);
    void updateDesiredColumn(int64_t offset);

    // The offset whose x vertical caret moves keep; negative: the caret.
    int64_t desiredColumnCharPos = 0;

public:
    // ------------------------------------------------------------------
    // Undo (CodeEditorUndo.cpp)
    // ------------------------------------------------------------------

    bool CanRedo();
    bool CanUndo();
    void ClearDirtyLines();
    int64_t CurrentUndoEventID();
    void DisableUndoHandling();
    bool IsDirty();
    bool IsUndoing();
    void Redo();
    void ResetUndo();
    void ResetUndoDirtyFlag();
    void Undo();

protected:
    // Undo or Redo of one group, reported to the host once.
    void replayUndoGroup(bool redo);  // (private)

    int64_t CurrentEventID = 0;  // the open undo group; 0 = none
    bool typing = false;         // the open group collects typed characters

public:
    // ------------------------------------------------------------------
    // Find and save (CodeEditorFindSave.cpp)
    // ------------------------------------------------------------------

    int64_t Find(std::string_view term, bool ignoreCase, bool wrapAround, bool redraw, int64_t startOffset);
    // The whole text in place, valid until the next change: for a caller
    // that scans it once without a copy (Replace All).
    std::u32string_view TextView32();
    // Opens the folds that hide the line holding offset, as Find does for
    // its match.
    void RevealCharPos(int64_t offset);
    bool Save(const std::filesystem::path& file, std::string_view fileType, std::string_view encoding);
    bool Save(const std::filesystem::path& file, std::string_view encoding);

    // ------------------------------------------------------------------
    // Highlighter control and messages (CodeEditorHighlighter.cpp)
    // ------------------------------------------------------------------

    bool HighLighterTaskBusy();
    void ReHighlight();

protected:
    void Highlight();
    std::shared_ptr<LineHighlighter> highLighterTask(bool create);
    void HighlightNow(Timer& timer);  // (private)
    void LineHighlighted(int64_t line);
    void receiveMessage(const Message& message) override;
    void StopHighlighter();  // (private)

    std::shared_ptr<LineHighlighter> mHighlighter;  // (private)

public:
    // ------------------------------------------------------------------
    // Brackets (CodeEditorBrackets.cpp)
    // ------------------------------------------------------------------

    // The matched-pair highlight: nothing in this system feeds it, so
    // these are kept for the host and never drawn.
    Color BracketHighlightColor = Color(0xFFFF00);
    bool HighlightMatchingBrackets = true;
    int64_t HighlightMatchingBracketsMode = 0;

protected:
    void HighlightClosingBlock(std::string_view bracket, int64_t offset);
    void HighlightOpeningBlock(std::string_view bracket, int64_t offset);
    bool IsBlockChar(std::string_view ch);
    int64_t NextBlockChar(std::string_view openBracket, int64_t offset, std::string& found);
    int64_t PreviousBlockChar(std::string_view closeBracket, int64_t offset, std::string& found);
    std::string Reverse(std::string_view text);

    std::string blockCharsPattern;  // (private)
    double blockBeginPosX = 0;
    double blockBeginPosY = 0;
    std::shared_ptr<CharSelection> MatchingBlockHighlight;

public:
    // ------------------------------------------------------------------
    // Bookmarks, line icons and highlighted ranges (CodeEditorMarks.cpp)
    // ------------------------------------------------------------------

    void AddBookmark(int64_t line);
    std::vector<int64_t> BookmarkList();
    void ClearBookmark(int64_t line);
    void ClearBookmarks();
    void ClearHighlightedCharacterRanges();
    void ClearLineIcons();
    void HighlightCharacterRange(int64_t offset, int64_t length, Color color, bool rounded);
    bool LineHasBookmark(int64_t line);
    IconHandle LineIcon(int64_t line);
    void setLineIcon(int64_t line, IconHandle picture);

    // ------------------------------------------------------------------
    // Indentation (CodeEditorIndent.cpp)
    // ------------------------------------------------------------------

    void ReindentText();
    void ReindentText(int64_t firstLine, int64_t lastLine);

    // Pixels per indentation level while IndentVisually is on.
    int64_t IndentPixels = 16;
    // Return indents a new line while IndentVisually is off.
    bool AutoIndentNewLines = true;

protected:
    std::string indentStr(int64_t n);
    void IndentLines(int64_t firstLine, int64_t lastLine, bool indent);  // (private)
    bool private_indentline(int64_t line, bool force, Variant& state);    // (private)
    void updateIndentation();                                             // (private)

    std::string mIndentString;  // (private) emptied when TabWidth changes

    // (private) The leading-text change of re-indentation and shifting, in
    // the current undo group; during a pass over many lines a read-only
    // control refuses it with one beep for the whole pass. False when
    // refused that way.
    bool replaceLeadingText(int64_t offset, int64_t length, std::string_view text);
    // (private) Marks a pass over many lines for its duration.
    struct IndentPass {
        explicit IndentPass(CodeEditor& e) : editor(e) {
            if (editor.mIndentPassDepth++ == 0) editor.mIndentPassRefused = false;
        }
        ~IndentPass() { --editor.mIndentPassDepth; }
        IndentPass(const IndentPass&) = delete;
        IndentPass& operator=(const IndentPass&) = delete;
        CodeEditor& editor;
    };
    // Whether the line, as its present text reads, closes a block. Block
    // state is kept by indentation only, so a line just typed or completed
    // still carries the state of its old text: it is brought up to date
    // first (no level is changed). False without a definition or line.
    bool lineClosesBlock(int64_t line);
    int64_t mIndentPassDepth = 0;     // (private)
    bool mIndentPassRefused = false;  // (private) the pass has beeped

public:
    // ------------------------------------------------------------------
    // Folding and the block outline (CodeEditorFolding.cpp)
    // ------------------------------------------------------------------

    void CreateMouseOverBlockHighlight(int64_t line);
    void FoldAllLines();
    void FoldBlockAtCaretPos();
    void ToggleLineFold(int64_t line);
    void UnfoldAllLines();

    // The block outlined under the mouse in the gutter; none when empty.
    std::optional<BlockOutline> MouseOverBlock;
    // Hovering over the fold column outlines the enclosing block.
    bool HighlightBlocksOnMouseOverGutter = false;

protected:
    int64_t FoldingOffset();
    int64_t OpeningBlockLineForLine(int64_t line);
    // (private) The caret's line, or a line the selection covers, is hidden.
    bool selectionTouchesHiddenLine();

public:
    // ------------------------------------------------------------------
    // Document symbols (CodeEditorSymbols.cpp)
    // ------------------------------------------------------------------

    std::optional<DocumentSymbol> CaretSymbol();
    // Every declaration with its absolute offset; none (unlike an empty
    // list) while no line with declarations was ever reported.
    std::optional<std::vector<DocumentSymbol>> DocumentSymbols();
    std::optional<DocumentSymbol> SymbolAtLine(int64_t line);
    int64_t SymbolCount();

protected:
    void LineSymbolsRemoved(const RemovedSymbolLines& lines);

    // The lines known to carry symbols, by identity, in the order they were
    // reported; null until the first.
    std::shared_ptr<SymbolLines> CurrentDocumentSymbols;

public:
    // ------------------------------------------------------------------
    // Autocompletion and placeholders (CodeEditorAutocomplete.cpp)
    // ------------------------------------------------------------------

    void SelectNextPlaceholder();

    bool AutocompleteAppliesStandardCase = true;
    bool EnableAutocomplete = false;

protected:
    void AutocompleteCancelled(bool restorePrefix);
    void AutocompleteEOL();
    void AutocompleteManual();
    void AutocompleteOptionSelected(std::string_view option);
    std::shared_ptr<AutocompleteOptions> CurrentAutocompleteOptions();
    bool fetchAutocompleteOptions();

    double AutocompleteSuggestionInsertionX = 0;
    std::shared_ptr<void> currentSuggestionWindow;  // never set in this system
    std::shared_ptr<AutocompleteOptions> mCurrentAutocompleteOptions;  // (private)
    std::string OptionForTrailingSuggestion;                          // (private)
    std::string trailingSuggestion;

    // (private) Where an accepted option starts replacing: the typed part
    // of the path component before the caret, never left of its start.
    int64_t completionStart();

public:
    // ------------------------------------------------------------------
    // Printing (CodeEditorPrinting.cpp)
    // ------------------------------------------------------------------

    // A printer of this text on g, set up with the control's fonts.
    std::unique_ptr<editor::CodeEditorPrinter> CodeEditorPrinter(Graphics& g);

    // ------------------------------------------------------------------
    // Keys (CodeEditorKeys.cpp)
    // ------------------------------------------------------------------

    bool Event_KeyDown(const std::string& key);

    // Typing an opening bracket also inserts its partner.
    bool AutoCloseBrackets = false;

    // The platform's keyboard, clipboard, drag, Edit menu and pointer
    // (InputSeams.h): the headless ones until the host gives its own.
    const InputSeams& inputSeams();
    void setInputSeams(InputSeams seams);

protected:
    void DeleteChars(bool forward);
    bool HandleKeyDown(const std::string& key);
    // Opens a new undo run of typed (or deleting) keys unless the open one
    // is of that kind and younger than 180 ticks.
    void startUndoRun(bool typed);  // (private)
    // Inserts a typed key (Return and Tab included), then auto-indents.
    void typeText(const std::string& key, char32_t code);  // (private)

    std::shared_ptr<InputSeams> mInput;  // (private) made on first use
    int64_t typingRunTicks = 0;          // (private) ticks of the open run's first key

    // ------------------------------------------------------------------
    // Caret movement (CodeEditorCaretMove.cpp)
    // ------------------------------------------------------------------

    void moveCaretDown(bool option, bool command);
    void moveCaretLeft(bool command);
    void moveCaretRight(bool command);
    void moveCaretUp(bool option, bool command);
    void moveCaretVertically(bool down, bool option, bool command);  // (private)
    // The bracket hooks for the character a horizontal move passed.
    void checkBracketAt(int64_t offset);  // (private)

public:
    // ------------------------------------------------------------------
    // Mouse and focus (CodeEditorMouse.cpp)
    // ------------------------------------------------------------------

    void Event_GotFocus();
    void Event_LostFocus();
    bool Event_MouseDown(int64_t x, int64_t y);
    void Event_MouseDrag(int64_t x, int64_t y);
    void Event_MouseExit();
    void Event_MouseMove(int64_t x, int64_t y);
    void Event_MouseUp(int64_t x, int64_t y);
    bool Event_MouseWheel(int64_t x, int64_t y, int64_t deltaX, int64_t deltaY);
    void loseFocus();

protected:
    bool checkDoubleClick(int64_t x, int64_t y);   // (private)
    bool checkTripleClick(int64_t x, int64_t y);   // (private)
    void handleDoubleClick();
    void HandleDragOnGutter(int64_t x, int64_t y);
    void HandleHorizontalMouseDrag(int64_t x, int64_t y);
    void handleTripleClick();
    void HandleVerticalMouseDrag(int64_t x, int64_t y);
    bool inFoldColumn(int64_t x);  // (private) the gutter's fold-marker column
    void clearBlockOutline();      // (private) drops MouseOverBlock, repaints

    bool cursorIsIbeam = true;
    bool hasFocus = false;
    bool isDoubleClick = false;      // (private)
    int64_t lastClickTicks = 0;
    int64_t lastDragTicks = 0;
    int64_t lastMouseDownX = 0;      // (private)
    int64_t lastMouseDownY = 0;      // (private)
    int64_t lastMouseUpX = 0;        // (private)
    int64_t lastMouseUpY = 0;        // (private)
    int64_t lastTripleClickTicks = 0;
    int64_t selectedLine = 0;        // (private)

public:
    // ------------------------------------------------------------------
    // Clipboard, edit menu and contextual menu (CodeEditorClipboard.cpp)
    // ------------------------------------------------------------------

    // The Edit menu's commands (the platform's _EditX_Action handlers);
    // each returns true when it handled the command.
    bool EditClear_Action();
    bool EditCopy_Action();
    bool EditCut_Action();
    bool EditPaste_Action();
    bool EditSelectAll_Action();
    bool Event_ConstructContextualMenu(MenuItem& base, int64_t x, int64_t y);
    void Event_EnableMenuItems();
    void Copy();
    void Paste();
    // The Edit command of that item name ("EditCut" ...), for the platform's
    // menus; false for a name that is none of the five.
    bool MenuCommand(std::string_view itemName);

    // ------------------------------------------------------------------
    // Drag and drop (CodeEditorDrag.cpp)
    // ------------------------------------------------------------------

    bool Event_DragEnter(DragItem& item, int64_t action);
    bool Event_DragOver(int64_t x, int64_t y, DragItem& item, int64_t action);
    void Event_DropObject(DragItem& item, int64_t action);

protected:
    void HandleTextDrag(int64_t x, int64_t y);
    // The end of a text drag: no source, no dragged range, no pending drag.
    void endTextDrag();  // (private)

    bool Dragging = false;  // (private)
    bool DragTextOnDrag = false;
    int64_t DragTextPos = 0;
    std::shared_ptr<DataRange> DragTextSelection;
};

using CodeEditorPtr = std::shared_ptr<CodeEditor>;

}  // namespace vornic::editor

// The control's lifecycle: construction, opening and closing. Collaborators
// are made by the first read of their property (CodeEditorProperties.cpp),
// never here.
#include "editor/control/CodeEditor.h"

#include "editor/control/EditorHelpers.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/MessageCenter.h"
#include "editor/support/Timer.h"

namespace vornic::editor {

std::weak_ptr<CodeEditor> CodeEditor::DragSource;
std::weak_ptr<CodeEditor> CodeEditor::mCurrentfocusedfield;

namespace {
// Class-wide state goes back to its start with the editor's other
// class-wide state.
const bool kResetHookRegistered = [] {
    EditorGlobals::addResetHook([] { CodeEditor::resetClassWideState(); });
    return true;
}();
}  // namespace

std::shared_ptr<CodeEditor> CodeEditor::create(std::shared_ptr<ControlPlatform> platform) {
    (void)kResetHookRegistered;
    return std::shared_ptr<CodeEditor>(new CodeEditor(std::move(platform)));
}

CodeEditor::CodeEditor(std::shared_ptr<ControlPlatform> platform)
    : mPlatform(platform ? std::move(platform) : std::make_shared<HeadlessPlatform>()) {
    // Until the host lowers this level again (IgnoreRepaint False among its
    // initial values), no repaint request reaches it.
    setIgnoreRepaint(true);
}

// Destruction only releases what the control holds; leaving the message
// bus and stopping the highlighter belong to Close.
CodeEditor::~CodeEditor() = default;

void CodeEditor::setSize(int64_t width, int64_t height) {
    mWidth = width;
    mHeight = height;
}

void CodeEditor::Event_Open() {
    blockBeginPosX = -1;
    platform().setEraseBackground(false);
    platform().setDoubleBuffer(false);
    setIgnoreRepaint(true);
    {
        // A failing step (the host's Open handler among them) still gives
        // back the level raised above, so later requests are not lost.
        struct LowerOnFailure {
            CodeEditor& editor;
            int exceptions = std::uncaught_exceptions();
            ~LowerOnFailure() {
                if (std::uncaught_exceptions() > exceptions) editor.setIgnoreRepaint(false);
            }
        } guard{*this};
        raiseEvent(Events.Open);
        if (mTextFont.empty()) setTextFont("System");
        if (mTextSize == 0) setTextSize(12);
        platform().setMouseCursor(MouseCursor::IBeam);
        cursorIsIbeam = true;
        platform().setAcceptFocus(true);
        platform().setAcceptTabs(true);
        CalculateMaxVerticalSB();
        CalculateMaxHorizontalSB();
        platform().acceptTextDrop();
        platform().acceptRawDataDrop("objectID");
        enableBlinker(hasFocus && SelLength() == 0);
    }
    setIgnoreRepaint(false);
    if (mTextselectioncolor == Color(0)) setTextSelectionColor(platform().systemHighlightColor());
}

void CodeEditor::Event_Close() {
    MessageCenter::unregisterReceiver(std::weak_ptr<MessageReceiver>(shared_from_this()));
    // Two timers that nothing starts go with the control's closing.
    if (mHighlightTimer) mHighlightTimer->setMode(TimerMode::Off);
    if (mRedrawTimer) mRedrawTimer->setMode(TimerMode::Off);
    mHighlightTimer.reset();
    mRedrawTimer.reset();
    StopHighlighter();
    mHighlighter = nullptr;
    caretBlinker = nullptr;
    mClosedLines = std::move(mLines);
    mLines = nullptr;
    if (mCurrentfocusedfield.lock().get() == this) mCurrentfocusedfield.reset();
    // A text drag of this control ends with it: no later drop counts as its.
    if (DragSource.lock().get() == this) DragSource.reset();
    DragTextSelection.reset();
    DragTextOnDrag = false;
    mWindowIsClosing = true;
    raiseEvent(Events.Close);
}

std::shared_ptr<CodeEditor> CodeEditor::CurrentFocusedField() { return mCurrentfocusedfield.lock(); }

void CodeEditor::setCurrentFocusedField(const std::shared_ptr<CodeEditor>& field) { mCurrentfocusedfield = field; }

void CodeEditor::resetClassWideState() {
    DragSource.reset();
    mCurrentfocusedfield.reset();
    mBlockendimage.reset();
    mBlockfoldedimage.reset();
    mBlockstartimage.reset();
    mBookmarkimage.reset();
    mRightmarginlineimage.reset();
}

}  // namespace vornic::editor

// The document window: building and layout, lifecycle, the handler table,
// enabling, Undo / Redo / Close, splitter and scroll bars.
#include "app/window/DemoWindow.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "app/find/FindWindow.h"
#include "app/run/ResultView.h"
#include "app/services/AppServices.h"
#include "app/services/MenuBar1.h"
#include "app/services/MenuDispatch.h"
#include "app/services/WindowNames.h"
#include "app/window/SplitterHandle.h"
#include "editor/support/CallbackGuard.h"
#include "editor/support/UndoManager.h"
#include "editor/widget/CodeEditorWidget.h"
#include "editor/widget/InfoBar.h"

namespace vornic::app {
namespace {

// The content area at its initial size and its limits.
constexpr QSize kInitialSize(1179, 592);
constexpr QSize kMinimumSize(500, 560);
constexpr int kMaximumSide = 32000;
// The splitter handle's width: the view starts this far right of it.
constexpr int kHandleWidth = 16;

void setEnabledByName(const char* name, bool enabled) {
    if (QAction* item = MenuBar1::instance().item(name)) item->setEnabled(enabled);
}

// The items whose commands change the text of the window's editor (Replace
// and Replace & Find Next act on the find operations' target instead).
constexpr const char* kEditingItems[] = {"EditUndo",  "EditRedo",       "EditCut",         "EditPaste",
                                         "EditClear", "ProgramComment", "ProgramUncomment"};

}  // namespace

DocumentRun::ScriptRunner& DemoWindow::scriptRunner() {
    static DocumentRun::ScriptRunner runner;
    return runner;
}

DemoWindow::DemoWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    // Window settings.
    content_ = new QWidget(this);
    content_->setObjectName("content");
    content_->setMinimumSize(kMinimumSize);
    content_->setMaximumSize(kMaximumSide, kMaximumSide);
    setCentralWidget(content_);
    setWindowTitle("Code Editor[*]");
    // The one menu bar's menus, shown in this window's own bar.
    MenuBar1::instance().installIn(menuBar());
    content_->resize(kInitialSize);
    resize(kInitialSize.width(), kInitialSize.height() + menuBar()->sizeHint().height());
    buildControls();
    content_->installEventFilter(this);
    registerMenuHandlers();
    joinWindowList();
    Event_Open();
}

DemoWindow::~DemoWindow() {
    if (!closed_) Event_Close();
    keepPrintingView();
}

void DemoWindow::buildControls() {
    const QSize size = kInitialSize;
    auto place = [&](QWidget* control, const char* name, QRect geometry, int edges) {
        control->setObjectName(name);
        control->setGeometry(geometry);
        anchors_.add(control, edges, size);
    };
    auto scrollBar = [](QScrollBar* bar) {
        bar->setRange(0, 0);
        bar->setValue(0);
        bar->setSingleStep(1);
        bar->setPageStep(20);
        bar->setTracking(true);
    };
    // 1, 2: the editor's scroll bars, driven by the editor once it opens.
    verticalSB_ = new QScrollBar(Qt::Vertical, content_);
    scrollBar(verticalSB_);
    place(verticalSB_, "verticalSB", {360, 0, 16, 560}, AnchorLeft | AnchorTop | AnchorBottom);
    horizontalSB_ = new QScrollBar(Qt::Horizontal, content_);
    scrollBar(horizontalSB_);
    place(horizontalSB_, "horizontalSB", {0, 560, 360, 16}, AnchorLeft | AnchorBottom);
    // 3: gives the editor the focus 500 ms after the window is built.
    keepFocusInTextfieldTimer_ = new QTimer(this);
    keepFocusInTextfieldTimer_->setObjectName("keepFocusInTextfieldTimer");
    keepFocusInTextfieldTimer_->setInterval(500);
    keepFocusInTextfieldTimer_->setSingleShot(false);
    keepFocusInTextfieldTimer_->start();
    // 4: the HTML view of the result page (the result view of app/run
    // takes this place).
    Notebook_ = new ResultView(content_);
    Notebook_->setFocusPolicy(Qt::StrongFocus);
    place(Notebook_, "Notebook", {378, 0, 800, 576}, AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);
    // Its own handlers of the Edit items act while it has the focus.
    NotebookHandlers_.add("EditCopy", [this] {
        Notebook_->triggerPageAction(QWebEnginePage::Copy);
        return true;
    });
    NotebookHandlers_.add("EditSelectAll", [this] {
        Notebook_->triggerPageAction(QWebEnginePage::SelectAll);
        return true;
    });
    MenuDispatch::instance().registerControl(Notebook_, &NotebookHandlers_);
    // 5: the info bar under the editor, made with the editor (7).
    fieldInfo_ = new editor::EditorInfoBar(content_);
    auto* field = new editor::CodeEditorWidget(content_);
    TestField_ = field;
    editor_ = field->editor();
    applyEditorLayoutSettings();
    // The control's own handlers of the Edit items act while it has the focus.
    TestFieldHandlers_.add("EditClear", [this] { return editor_->EditClear_Action(); });
    TestFieldHandlers_.add("EditCopy", [this] { return editor_->EditCopy_Action(); });
    TestFieldHandlers_.add("EditCut", [this] { return editor_->EditCut_Action(); });
    TestFieldHandlers_.add("EditPaste", [this] { return editor_->EditPaste_Action(); });
    TestFieldHandlers_.add("EditSelectAll", [this] { return editor_->EditSelectAll_Action(); });
    MenuDispatch::instance().registerControl(TestField_, &TestFieldHandlers_, [this] {
        editor_->Event_EnableMenuItems();
        disableEditingWhileReadOnly();
    });
    // An undo or redo changes what Undo and Redo offer.
    editor_->UndoMgr()->setMenuRefresh([] { MenuDispatch::instance().requestRefresh(); });
    fieldInfo_->setFocusPolicy(Qt::NoFocus);
    place(fieldInfo_, "fieldInfo", {0, 576, 360, 16}, AnchorLeft | AnchorBottom);
    fieldInfo_->setTextSelectionInfo("");
    fieldInfo_->lastduration = 0;
    // 6: the line progress of a run; hidden until a run shows it.
    ProgressBar1_ = new QProgressBar(content_);
    ProgressBar1_->setRange(0, 100);
    ProgressBar1_->setValue(0);
    ProgressBar1_->setTextVisible(false);
    ProgressBar1_->setFocusPolicy(Qt::NoFocus);
    place(ProgressBar1_, "ProgressBar1", {73, 573, 100, 20}, AnchorLeft | AnchorBottom);
    ProgressBar1_->hide();
    // 7: the code editor.
    TestField_->setFocusPolicy(Qt::StrongFocus);
    TestField_->lower();  // the progress bars show above it
    place(TestField_, "TestField", {0, 0, 360, 560}, AnchorLeft | AnchorTop | AnchorBottom);
    // 8: the worker thread and the run logic around it.
    run_ = std::make_unique<DocumentRun>(*this, scriptRunner());
    // 9: turns the editor's repaint requests into one refresh.
    Redrawtimer_ = new QTimer(this);
    Redrawtimer_->setObjectName("Redrawtimer");
    Redrawtimer_->setInterval(100);
    Redrawtimer_->setSingleShot(true);
    // 10: the splitter handle.
    Label1_ = new SplitterHandle(content_);
    Label1_->setAlignment(Qt::AlignCenter);
    Label1_->setStyleSheet("color: #A9A9A9;");
    Label1_->setCursor(Qt::SplitHCursor);
    place(Label1_, "Label1", {360, 560, 16, 16}, AnchorLeft | AnchorBottom);
    // 11: the relation progress of a run; hidden until a run shows it.
    ProgressBar2_ = new QProgressBar(content_);
    ProgressBar2_->setRange(0, 100);
    ProgressBar2_->setValue(0);
    ProgressBar2_->setTextVisible(false);
    ProgressBar2_->setFocusPolicy(Qt::NoFocus);
    place(ProgressBar2_, "ProgressBar2", {183, 573, 100, 20}, AnchorLeft | AnchorBottom);
    ProgressBar2_->hide();
    // 12: hands the bars their newest progress, once a frame of a 60 Hz
    // screen at most.
    progressFrame_ = new QTimer(this);
    progressFrame_->setObjectName("progressFrame");
    progressFrame_->setInterval(16);
    progressFrame_->setSingleShot(true);

    // Wiring, after every setting, so nothing raised while the controls
    // were set up reached the window.
    using editor::guarded;
    connect(verticalSB_, &QScrollBar::valueChanged, this, guarded([this] { verticalSB_ValueChanged(); }));
    connect(horizontalSB_, &QScrollBar::valueChanged, this, guarded([this] { horizontalSB_ValueChanged(); }));
    connect(keepFocusInTextfieldTimer_, &QTimer::timeout, this,
            guarded([this] { keepFocusInTextfieldTimer_Action(); }));
    connect(Redrawtimer_, &QTimer::timeout, this, guarded([this] { Redrawtimer_Action(); }));
    connect(progressFrame_, &QTimer::timeout, this, guarded([this] { drawProgress(); }));
    Label1_->MouseEnter = [this] { Label1_MouseEnter(); };
    Label1_->MouseExit = [this] { Label1_MouseExit(); };
    Label1_->MouseDown = [this](int x, int y) { return Label1_MouseDown(x, y); };
    Label1_->MouseDrag = [this](int x, int y) { Label1_MouseDrag(x, y); };
    wireEditor();
}

void DemoWindow::registerMenuHandlers() {
    // The 24 commands of the window, in registration order.
    MenuHandlers& h = menuHandlers();
    h.add("EditRedo", [this] { return _EditRedo_Action(); });
    h.add("EditUndo", [this] { return _EditUndo_Action(); });
    h.add("FileClose", [this] { return _FileClose_Action(); });
    h.add("FilePageSetup", [this] { return _FilePageSetup_Action(); });
    h.add("FilePrint", [this] { return _FilePrint_Action(); });
    h.add("FileSave", [this] { return _FileSave_Action(); });
    h.add("FindFind", [this] { return _FindFind_Action(); });
    h.add("FindFindNext", [this] { return _FindFindNext_Action(); });
    h.add("FindReplace", [this] { return _FindReplace_Action(); });
    h.add("FindReplaceFindNext", [this] { return _FindReplaceFindNext_Action(); });
    h.add("ProgramRun", [this] { return _ProgramRun_Action(); });
    h.add("FileSaveAs", [this] { return _FileSaveAs_Action(); });
    h.add("RunSelectedMenu", [this] { return _RunSelectedMenu_Action(); });
    h.add("FileSaveHTMLMenu", [this] { return _FileSaveHTMLMenu_Action(); });
    h.add("ProgramStop", [this] { return _ProgramStop_Action(); });
    h.add("FilePrintHTML", [this] { return _FilePrintHTML_Action(); });
    h.add("FileSaveHTMLCode", [this] { return _FileSaveHTMLCode_Action(); });
    h.add("ProgramComment", [this] { return _ProgramComment_Action(); });
    h.add("ProgramUncomment", [this] { return _ProgramUncomment_Action(); });
    h.add("MenuWebsite", [this] { return _MenuWebsite_Action(); });
    h.add("SyntaxMenu", [this] { return _SyntaxMenu_Action(); });
    h.add("MenuWikitext", [this] { return _MenuWikitext_Action(); });
    h.add("FileSaveWikitext", [this] { return _FileSaveWikitext_Action(); });
    h.addIndexed("AboutMenu", [this](int index) { return _AboutMenu_Action(index); });
}

void DemoWindow::setTitle(const QString& title) {
    title_ = title;
    showTitle();
    // This window's new title, or its new file, may now be shared or no
    // longer be; the list tells the windows apart again.
    MenuDispatch::instance().namesChanged();
}

void DemoWindow::distinctionChanged() { showTitle(); }

void DemoWindow::showTitle() {
    // "[*]" is where Qt shows the edited mark: right after the file's
    // name, before what tells the window apart. A "[*]" in either is text,
    // which Qt's title takes written twice: "[*][*]" shows as "[*]".
    auto text = [](QString part) { return part.replace("[*]", "[*][*]"); };
    setWindowTitle(DistinguishedName(text(title_) + "[*]", text(Distinction())));
}

void DemoWindow::SetWindowModified(bool modified) { setWindowModified(modified); }

std::string DemoWindow::htmlsource() const { return *run_->htmlsource(); }

std::string DemoWindow::wikisource() const { return *run_->wikisource(); }

// ---- Lifecycle ----

void DemoWindow::Event_Open() {
    editor_->ReindentText();
    editor_->ResetUndo();
    SetWindowModified(false);
    setTitle("Untitled1.vnx");
    TestField_->setFocus();
}

bool DemoWindow::Event_CancelClose() {
    if (!editor_->IsDirty()) return false;
    Dialogs& dialogs = AppServices::current()->dialogs();
    const QString pressed = dialogs.saveChanges(this);
    if (pressed == "Cancel") return true;
    // A save that did not happen (dialog cancelled, write failed) keeps
    // the window open with its changes.
    if (pressed == "Save") return Savedocument(title_, false);
    dialogs.closeSaveChanges();
    return false;
}

void DemoWindow::Event_Close() {
    // A run still going ends at its next yield; its worker is waited for.
    run_->Close();
    // The editor stops its highlighter and leaves the message bus; nothing
    // it still raises (a focus lost while the window's widgets go) may
    // reach the window any more.
    editor_->Event_Close();
    editor_->Events = editor::CodeEditorEvents{};
    fieldInfo_->GetSymbols = {};
    fieldInfo_->SymbolSelected = {};
    if (AppServices* services = AppServices::current()) services->dropMelodies(this);
}

bool DemoWindow::askForDocumentWhileClosing() {
    if (!askingToClose_) return false;
    documentAskedForWhileClosing_ = true;
    return true;
}

void DemoWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    // Refused until every step has gone through: a failure on the way
    // (a save that did not happen) leaves the window open.
    event->ignore();
    // While the close asks the user, a second close of this window does
    // nothing. Qt answers one through close() itself ("closing already"),
    // but takes the window manager's for an accepted close and destroys the
    // window's native window, leaving the window open and unseen: that
    // close is refused here, before Qt sees it (eventFilter).
    bool keepOpen = false;
    closeGaveWay_ = false;
    documentAskedForWhileClosing_ = false;
    {
        const QPointer<QWindow> handle = windowHandle();
        if (handle) handle->installEventFilter(this);
        askingToClose_ = true;
        const auto asked = qScopeGuard([&] {
            askingToClose_ = false;
            if (handle) handle->removeEventFilter(this);
        });
        keepOpen = Event_CancelClose();
    }
    if (keepOpen) return;
    // Asked for while the user was asked: the window stays, saved or not.
    if (std::exchange(documentAskedForWhileClosing_, false)) {
        closeGaveWay_ = true;
        return;
    }
    Event_Close();
    closed_ = true;
    MenuDispatch::instance().removeWindow(this);
    event->accept();
}

// ---- Enabling and commands ----

void DemoWindow::EnableMenuItems() {
    setEnabledByName("EditUndo", editor_->CanUndo());
    setEnabledByName("EditRedo", editor_->CanRedo());
    // Run stays off and Stop on for the whole run.
    const bool running = runIsActive();
    setEnabledByName("ProgramRun", !running && editor_->TextLength() > 0);
    setEnabledByName("ProgramStop", running);
    disableEditingWhileReadOnly();
    if (!FindWindow::targetTakesEdits()) {
        setEnabledByName("FindReplace", false);
        setEnabledByName("FindReplaceFindNext", false);
    }
}

// Last in the window's step and in its editor's, so that neither offers them
// again: the editor still counts as the focused control while the keyboard
// is in the menu bar.
void DemoWindow::disableEditingWhileReadOnly() {
    if (!editor_->ReadOnly()) return;
    for (const char* name : kEditingItems) setEnabledByName(name, false);
}

bool DemoWindow::_EditUndo_Action() {
    editor_->Undo();
    return true;
}

bool DemoWindow::_EditRedo_Action() {
    editor_->Redo();
    return true;
}

bool DemoWindow::_FileClose_Action() {
    close();
    return true;
}


// ---- Splitter and scroll bars ----

void DemoWindow::verticalSB_ValueChanged() { editor_->setScrollPosition(verticalSB_->value()); }

void DemoWindow::horizontalSB_ValueChanged() { editor_->setScrollPositionX(horizontalSB_->value()); }

void DemoWindow::Label1_MouseEnter() {
    Label1_->setCursor(Qt::SplitHCursor);
    keepFocusInTextfieldTimer_->stop();
}

void DemoWindow::Label1_MouseExit() {
    keepFocusInTextfieldTimer_->start(500);
}

bool DemoWindow::Label1_MouseDown(int, int) { return true; }

void DemoWindow::Label1_MouseDrag(int x, int) {
    // The handle follows the pointer, kept inside the window so it can
    // always be grabbed again and no control gets a negative width.
    const int width = content_->width();
    int L = Label1_->x() + x;
    L = std::clamp(L, 0, std::max(0, width - kHandleWidth));
    Label1_->move(L, Label1_->y());
    TestField_->resize(L, TestField_->height());
    horizontalSB_->resize(L, horizontalSB_->height());
    verticalSB_->move(L, verticalSB_->y());
    Notebook_->setGeometry(L + kHandleWidth, Notebook_->y(), width - L - kHandleWidth, Notebook_->height());
    for (QWidget* moved : {static_cast<QWidget*>(Label1_), TestField_, static_cast<QWidget*>(horizontalSB_),
                           static_cast<QWidget*>(verticalSB_), static_cast<QWidget*>(Notebook_)}) {
        anchors_.update(moved, content_->size());
    }
}

bool DemoWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Close && askingToClose_) {
        event->ignore();
        return true;
    }
    if (watched == content_ && event->type() == QEvent::Resize) anchors_.apply(content_->size());
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace vornic::app

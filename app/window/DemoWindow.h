// DemoWindow: the document window. One script in the code editor on the
// left, the result page in the HTML view on the right, the splitter handle
// between the editor's two scroll bars, the info bar and two progress bars
// under the editor, two timers. Controls sit at the pixel positions of the
// original layout and keep their distances to the anchored edges when the
// window is resized.
//
// Where each part lives:
//   DemoWindow.cpp          building, layout, fields, lifecycle (Open,
//                           CancelClose, Close), the handler table, enabling,
//                           Undo / Redo / Close, the splitter and scroll bars
//   DemoWindowEditor.cpp    editor hosting: the editor's configuration and its
//                           events, the redraw and focus timers
//   DemoWindowCommands.cpp  Comment, Uncomment, bookmarks
//   DemoWindowSave.cpp      Save, Save As, the three exports
//   DemoWindowDocuments.cpp viewer pages, Page Setup, Print, Print HTML
//   DemoWindowFind.cpp      the Edit > Find commands
//   DemoWindowRun.cpp       Run, Stop, the selection run, and the window's
//                           side of a run (RunWindow)
// The window holds the editor control itself (TestField, shown by its
// widget) and the editor's info bar (fieldInfo), as it holds its other
// controls; DemoWindowEditor.cpp gives them their settings and events.
// Running (app/run), documents, printing and viewer pages (app/documents)
// and the find window (app/find) fill their rows of the handler table in
// registerMenuHandlers.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run/DocumentRun.h"
#include "app/run/RunWindow.h"
#include "app/services/CommandWindow.h"
#include "app/window/Anchors.h"
#include "editor/control/CodeEditor.h"
#include "editor/highlight/SymbolsDefinition.h"
#include "editor/support/PaTrie.h"

class QProgressBar;
class QScrollBar;
class QTimer;

namespace vornic::editor {
class EditorInfoBar;
}

namespace vornic::app {

class ResultView;
class SplitterHandle;

class DemoWindow : public QMainWindow, public CommandWindow, public RunWindow {
public:
    // Builds the window (layout, controls, wiring) and runs its Open
    // events; the result is ready to show.
    DemoWindow();
    ~DemoWindow() override;

    // What runs a new window's scripts: empty for the interpreter (tests
    // put a scripted one in its place).
    static DocumentRun::ScriptRunner& scriptRunner();

    // ---- CommandWindow ----
    QWidget* widget() override { return this; }
    QString Title() const override { return title_; }
    std::optional<std::filesystem::path> DocumentFile() const override { return file; }
    void EnableMenuItems() override;

    // The title as the program knows it; the Qt title adds the edited mark
    // and, while another window bears the same title, what tells this one
    // apart ("report.vnx — work"). Set file first when both change.
    void setTitle(const QString& title);
    // The window's edited flag.
    void SetWindowModified(bool modified);

    // ---- Controls, by their names ----
    QWidget* content() const { return content_; }  // the area the controls sit in
    QScrollBar* verticalSB() const { return verticalSB_; }
    QScrollBar* horizontalSB() const { return horizontalSB_; }
    QTimer* keepFocusInTextfieldTimer() const { return keepFocusInTextfieldTimer_; }
    ResultView* Notebook() const { return Notebook_; }
    editor::EditorInfoBar* fieldInfo() const { return fieldInfo_; }
    QProgressBar* ProgressBar1() const { return ProgressBar1_; }
    // The editor control; its widget is TestFieldWidget().
    editor::CodeEditor& TestField() const { return *editor_; }
    QWidget* TestFieldWidget() const { return TestField_; }
    QTimer* Redrawtimer() const { return Redrawtimer_; }
    SplitterHandle* Label1() const { return Label1_; }
    QProgressBar* ProgressBar2() const { return ProgressBar2_; }

    // ---- Fields ----
    std::vector<int64_t> bookmarkIndexes;
    int64_t lastLine = 0;
    // The autocomplete words; made when the editor opens.
    std::unique_ptr<editor::PaTrie> MyAutocomplete;
    QString PrinterSetupString;
    // The script document; none while the window is untitled.
    std::optional<std::filesystem::path> file;

    // The last run's result page and wikitext, read under the run's lock
    // (its worker replaces them).
    std::string htmlsource() const;
    std::string wikisource() const;
    // The running of scripts in this window.
    DocumentRun& LineHandlerThread1() { return *run_; }

    // ---- Lifecycle (the window's events) ----
    void Event_Open();
    // True keeps the window open.
    bool Event_CancelClose();
    void Event_Close();
    // A launch (or File > Open File) asks for this window's document while
    // a close of the window asks the user: that close keeps the window
    // open, its text as it is, whether the user answers "Save" or "Don't
    // Save". Whoever asked was told the document is open here, and "Don't
    // Save" answered a close that no longer takes the window away, so
    // nothing typed is dropped. False when no close is asking.
    bool askForDocumentWhileClosing();
    // Whether the last close kept the window open only because its
    // document was asked for meanwhile (not cancelled by the user).
    bool closeGaveWayToDocument() const { return closeGaveWay_; }

    // ---- Menu commands of this file ----
    bool _EditUndo_Action();
    bool _EditRedo_Action();
    bool _FileClose_Action();

    // ---- Editor hosting ----
    void TestField_Open();
    editor::AutocompleteOptions TestField_AutocompleteOptionsForPrefix(const std::string& prefix);
    bool TestField_ShouldTriggerAutocomplete(const std::string& key, bool hasOptions);
    void TestField_SelChanged(int64_t line, int64_t column, int64_t length);
    void TestField_HighlightingComplete();
    void TestField_TextChanged();
    bool TestField_UseBackgroundColorForLine(int64_t line, editor::Color& color);
    void TestField_PaintBelowLine(int64_t line, editor::Graphics& g, int x, int y, int width, int height);
    void TestField_GutterClicked(int64_t line, int x, int y);
    std::vector<editor::DocumentSymbol> fieldInfo_GetSymbols();
    void fieldInfo_SymbolSelected(const std::optional<editor::DocumentSymbol>& symbol);
    // The editor asks for a repaint; any thread. Arms Redrawtimer once:
    // requests while it is armed lead to that one refresh.
    void TestField_AskRedraw();
    // The timers' actions. Virtual only so that a test window can make them
    // fail: nothing they ask of the editor control can.
    virtual void Redrawtimer_Action();
    virtual void keepFocusInTextfieldTimer_Action();
    // How many refreshes Redrawtimer made (tests).
    int redrawCount() const { return redrawCount_; }

    // ---- Comment, uncomment and bookmarks ----
    bool _ProgramComment_Action();
    bool _ProgramUncomment_Action();
    void toggleBookmark();
    void reloadBookmarks();

    // ---- Saving and exporting ----
    // Saves the script; asks for a file when askAlways or the window has
    // none. True when nothing was saved: the dialog was cancelled, the file
    // is another window's, or the write failed (the user was told why).
    bool Savedocument(const QString& suggestedName, bool askAlways);
    bool _FileSave_Action();
    bool _FileSaveAs_Action();
    bool _FileSaveHTMLMenu_Action();
    bool _FileSaveHTMLCode_Action();
    bool _FileSaveWikitext_Action();

    // ---- Viewer pages and printing (DemoWindowDocuments.cpp) ----
    bool _SyntaxMenu_Action();
    bool _AboutMenu_Action(int index);
    bool _MenuWikitext_Action();
    bool _MenuWebsite_Action();
    bool _FilePageSetup_Action();
    bool _FilePrint_Action();
    // Prints the script through the print dialog (nothing when cancelled);
    // a printer that does not start is told to the user.
    void print();
    bool _FilePrintHTML_Action();

    // ---- Edit > Find (DemoWindowFind.cpp) ----
    bool _FindFind_Action();
    bool _FindFindNext_Action();
    bool _FindReplace_Action();
    bool _FindReplaceFindNext_Action();

    // ---- Splitter and scroll bars ----
    void verticalSB_ValueChanged();
    void horizontalSB_ValueChanged();
    void Label1_MouseEnter();
    void Label1_MouseExit();
    bool Label1_MouseDown(int x, int y);
    void Label1_MouseDrag(int x, int y);

    // ---- Running ----
    // A run is under way: Run is disabled, Stop enabled, for the whole run.
    bool runIsActive() const;
    bool _ProgramRun_Action();
    bool _ProgramStop_Action();
    bool _RunSelectedMenu_Action();

    // ---- RunWindow: what a run reads and changes of this window ----
    std::string EditorText() override;
    std::string EditorSelText() override;
    int64_t EditorSelectionFirstLine() override;
    int64_t EditorLineCount() override;
    void SetEditorEnabled(bool enabled) override;
    void FocusEditor() override;
    void SelectEditorLine(int64_t line) override;
    void RedrawEditor(bool force) override;
    void InvalidateEditor() override;
    void ClearLineIcons() override;
    void SetLineIcon(int64_t line, const editor::IconHandle& icon) override;
    void SetLineBarVisible(bool visible) override;
    void SetLineBarMaximum(int64_t maximum) override;
    void SetLineBarValue(double value) override;
    void SetRelationBarVisible(bool visible) override;
    void SetRelationBarValue(double value) override;
    void SetInfoDuration(int64_t milliseconds) override;
    void RepaintInfo() override;
    void SetInfoNotice(const std::string& text) override;
    void LoadPage(std::shared_ptr<const std::string> html, const QUrl& base, std::function<void()> shown) override;
    std::string FilePath() override;
    void Beep2(const std::string& melody) override;
    void DropPendingMelodies() override;
    void RunStateChanged() override;
    void ReportException(std::exception_ptr failure) override;

protected:
    void distinctionChanged() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The Qt title from the title and the distinction.
    void showTitle();
    // Takes the items whose commands change the editor's text off while it
    // is read-only: while a run holds it (SetEditorEnabled).
    void disableEditingWhileReadOnly();
    void buildControls();
    // The layout's settings of the editor control, in their order.
    void applyEditorLayoutSettings();
    void wireEditor();
    void registerMenuHandlers();
    // A view still printing outlives its window until its job ends.
    void keepPrintingView();
    // progressFrame_'s action: the bars take their newest values, drawn
    // with the window's next paint.
    void drawProgress();
    // Writes an export to the file chosen in its save dialog; false when
    // none was (the dialog cancelled, the file refused).
    bool exportFile(const QString& typeName, const QString& extension, const std::function<std::string()>& bytes);
    // The file a save or an export writes, chosen in the save dialog:
    // nothing when the user cancelled ("C" sounds) or the file is refused.
    // A file that an open window holds, other than mayHold, is refused
    // with a message naming that window, before anything is asked about
    // it; so is a file the user may not write (WriteRefusalText), with the
    // message its write would give; a file that is there is replaced only
    // when the user says so (No opens the dialog again, at that file).
    std::optional<std::filesystem::path> chooseFileToWrite(const QString& typeName, const QString& extension,
                                                           const QString& suggestedName, const CommandWindow* mayHold);

    QString title_;
    QWidget* content_ = nullptr;
    Anchors anchors_;
    QScrollBar* verticalSB_ = nullptr;
    QScrollBar* horizontalSB_ = nullptr;
    QTimer* keepFocusInTextfieldTimer_ = nullptr;
    ResultView* Notebook_ = nullptr;
    editor::EditorInfoBar* fieldInfo_ = nullptr;
    QProgressBar* ProgressBar1_ = nullptr;
    QWidget* TestField_ = nullptr;
    QTimer* Redrawtimer_ = nullptr;
    SplitterHandle* Label1_ = nullptr;
    QProgressBar* ProgressBar2_ = nullptr;
    // The control shown by TestField_ (which owns it too).
    std::shared_ptr<editor::CodeEditor> editor_;
    // Where Qt moved the keyboard focus when a run disabled the focused
    // editor; the focus comes back when the editor is enabled again.
    bool focusLentByDisabling_ = false;
    QPointer<QWidget> focusMovedTo_;

    MenuHandlers TestFieldHandlers_;
    MenuHandlers NotebookHandlers_;
    std::unique_ptr<DocumentRun> run_;
    // The printer of a Print HTML under way, owned by the view (none when
    // no page is printing).
    QPointer<QObject> htmlPrint_;
    bool closed_ = false;
    // A close is asking the user (its sheet, or the save the sheet started).
    bool askingToClose_ = false;
    // The document was asked for while the close asked, and the last close
    // gave way to it.
    bool documentAskedForWhileClosing_ = false;
    bool closeGaveWay_ = false;
    std::atomic<bool> redrawArmed_{false};
    int redrawCount_ = 0;
    // A run reports its progress up to once a millisecond, faster than a
    // slow screen draws: each bar keeps only the newest value it was given,
    // and progressFrame_ hands it over at most once a frame (drawProgress).
    QTimer* progressFrame_ = nullptr;
    std::optional<double> lineBarPending_;
    std::optional<double> relationBarPending_;
};

}  // namespace vornic::app

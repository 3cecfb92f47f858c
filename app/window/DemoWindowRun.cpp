// Running scripts in the window: the Run, Stop and selection commands, and
// the window's side of a run (RunWindow): its editor, progress bars, info
// bar, result view, melodies and failures. The run logic is DocumentRun's.
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <optional>

#include "app/run/ResultView.h"
#include "app/services/AppServices.h"
#include "app/services/MenuDispatch.h"
#include "app/window/DemoWindow.h"
#include "editor/widget/InfoBar.h"

namespace vornic::app {

bool DemoWindow::runIsActive() const { return run_ && run_->IsRunning(); }

bool DemoWindow::_ProgramRun_Action() {
    run_->RunMethod();  // refuses with "C" itself
    return true;
}

bool DemoWindow::_ProgramStop_Action() { return run_->StopMethod(); }

bool DemoWindow::_RunSelectedMenu_Action() { return run_->RunSelectedMethod(); }

std::string DemoWindow::EditorText() { return editor_->Text(); }

std::string DemoWindow::EditorSelText() { return editor_->SelText(); }

int64_t DemoWindow::EditorSelectionFirstLine() { return editor_->LineNumAtCharPos(editor_->SelStart()); }

int64_t DemoWindow::EditorLineCount() { return editor_->LineCount(); }

// While a run holds the editor, disabling it refuses typing, and making it
// read-only refuses every other road into its text (the menus, the find
// window, Undo and Redo), which would otherwise act on the line the run
// selected; the enabling pass takes the commands that change the text off
// while the editor is read-only (EnableMenuItems).
// Qt moves the focus off a widget that is disabled and does not bring it
// back; a run disables the editor from start to end, so without this the
// keys typed after a run would go to the result view. The focus returns only
// when it still sits where disabling put it: a place the user chose keeps it.
void DemoWindow::SetEditorEnabled(bool enabled) {
    editor_->setReadOnly(!enabled);
    MenuDispatch::instance().requestRefresh();
    if (!enabled) {
        const bool focused = TestField_->isEnabled() && focusWidget() == TestField_;
        TestField_->setEnabled(false);
        if (focused) {
            focusLentByDisabling_ = true;
            focusMovedTo_ = focusWidget();
        }
        return;
    }
    TestField_->setEnabled(true);
    if (!focusLentByDisabling_) return;
    focusLentByDisabling_ = false;
    QWidget* now = focusWidget();
    if (now == nullptr || now == focusMovedTo_.data()) TestField_->setFocus();
    focusMovedTo_ = nullptr;
}

void DemoWindow::FocusEditor() { TestField_->setFocus(); }

void DemoWindow::SelectEditorLine(int64_t line) { editor_->SelectLine(line, true); }

void DemoWindow::RedrawEditor(bool force) { editor_->Redraw(force); }

void DemoWindow::InvalidateEditor() { TestField_->update(); }

void DemoWindow::ClearLineIcons() { editor_->ClearLineIcons(); }

void DemoWindow::SetLineIcon(int64_t line, const editor::IconHandle& icon) { editor_->setLineIcon(line, icon); }

namespace {

// A progress value on a bar's int scale; past the maximum the bar is full.
int barValue(const QProgressBar* bar, double value) {
    return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(bar->maximum())));
}

// Gives a bar the pending value, if any, to draw with the window's next
// paint. QProgressBar::setValue repaints at once whenever the change shows,
// and a repaint draws and flushes the window before it returns; with the
// bar's updates off for the call it only keeps the value, and turning them
// on again asks for an ordinary update(). (Under a parent whose updates are
// off nothing is drawn anyway, and the bar's own setting must stay as the
// parent left it.)
void takePending(QProgressBar* bar, std::optional<double>& pending) {
    if (!pending) return;
    const int value = barValue(bar, *pending);
    pending.reset();
    if (!bar->updatesEnabled()) {
        bar->setValue(value);
        return;
    }
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

}  // namespace

// A bar shown or hidden takes its newest value at once: it never comes up
// with a stale one.
void DemoWindow::SetLineBarVisible(bool visible) {
    takePending(ProgressBar1_, lineBarPending_);
    ProgressBar1_->setVisible(visible);
    if (visible) ProgressBar1_->raise();
}

void DemoWindow::SetLineBarMaximum(int64_t maximum) {
    ProgressBar1_->setMaximum(static_cast<int>(std::clamp<int64_t>(maximum, 0, INT_MAX)));
}

// Many reports a frame: only the last one is drawn (drawProgress).
void DemoWindow::SetLineBarValue(double value) {
    lineBarPending_ = value;
    if (!progressFrame_->isActive()) progressFrame_->start();
}

void DemoWindow::SetRelationBarVisible(bool visible) {
    takePending(ProgressBar2_, relationBarPending_);
    ProgressBar2_->setVisible(visible);
    if (visible) ProgressBar2_->raise();
}

void DemoWindow::SetRelationBarValue(double value) {
    relationBarPending_ = value;
    if (!progressFrame_->isActive()) progressFrame_->start();
}

void DemoWindow::drawProgress() {
    takePending(ProgressBar1_, lineBarPending_);
    takePending(ProgressBar2_, relationBarPending_);
}

// The bar repaints only when asked.
void DemoWindow::SetInfoDuration(int64_t milliseconds) { fieldInfo_->lastduration = milliseconds; }

void DemoWindow::RepaintInfo() { fieldInfo_->update(); }

void DemoWindow::SetInfoNotice(const std::string& text) { fieldInfo_->setNotice(text); }

void DemoWindow::LoadPage(std::shared_ptr<const std::string> html, const QUrl& base, std::function<void()> shown) {
    Notebook_->Load(std::move(html), base, std::move(shown));
}

std::string DemoWindow::FilePath() { return file ? file->string() : std::string(); }

void DemoWindow::Beep2(const std::string& melody) { AppServices::current()->Beep2(melody, this); }

void DemoWindow::DropPendingMelodies() { AppServices::current()->dropMelodies(this); }

void DemoWindow::RunStateChanged() { MenuDispatch::instance().requestRefresh(); }

void DemoWindow::ReportException(std::exception_ptr failure) { AppServices::current()->handleException(failure); }

}  // namespace vornic::app

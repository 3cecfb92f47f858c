// What a run reads and changes of its document window: the editor, the two
// progress bars, the info bar, the result view, the melodies and the
// last-resort dialog. The document window implements it over its controls;
// the tests over a recording double. Every call comes on the window's thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <QUrl>

#include "editor/support/TextLineAttributes.h"

namespace vornic::app {

class RunWindow {
public:
    virtual ~RunWindow() = default;

    // The editor (TestField).
    virtual std::string EditorText() = 0;  // the whole text, UTF-8
    virtual std::string EditorSelText() = 0;
    virtual int64_t EditorSelectionFirstLine() = 0;  // the line of the selection's start
    virtual int64_t EditorLineCount() = 0;
    virtual void SetEditorEnabled(bool enabled) = 0;
    virtual void FocusEditor() = 0;
    virtual void SelectEditorLine(int64_t line) = 0;  // SelectLine with redraw: whole line, unfolded
    virtual void RedrawEditor(bool force) = 0;
    virtual void InvalidateEditor() = 0;
    virtual void ClearLineIcons() = 0;
    virtual void SetLineIcon(int64_t line, const editor::IconHandle& icon) = 0;

    // ProgressBar1 (line progress) and ProgressBar2 (relation progress). A
    // value past the maximum shows a full bar.
    virtual void SetLineBarVisible(bool visible) = 0;
    virtual void SetLineBarMaximum(int64_t maximum) = 0;
    virtual void SetLineBarValue(double value) = 0;
    virtual void SetRelationBarVisible(bool visible) = 0;
    virtual void SetRelationBarValue(double value) = 0;

    // fieldInfo: the milliseconds shown at its right end, and a repaint.
    virtual void SetInfoDuration(int64_t milliseconds) = 0;
    virtual void RepaintInfo() = 0;
    // fieldInfo: the notice of a run that waits, shown in place of the
    // selection text until it is set empty again; it repaints the bar.
    virtual void SetInfoNotice(const std::string& text) = 0;

    // Notebook: shows html with base (empty for none). The view reloads only
    // when page or base differ from what it shows. shown (may be empty) is
    // called once, on the window's thread, when that very page has loaded
    // in the view; where it never does (it cannot be shown, its load fails,
    // another page is loaded first, the window goes), shown is dropped
    // uncalled. Given with the page the view shows or loads already, it
    // waits for that load, or is called at once where it has ended well.
    virtual void LoadPage(std::shared_ptr<const std::string> html, const QUrl& base, std::function<void()> shown) = 0;

    // The script document's file, empty for a window without one.
    virtual std::string FilePath() = 0;

    // App.Beep2, and dropping the melodies this window has queued.
    virtual void Beep2(const std::string& melody) = 0;
    virtual void DropPendingMelodies() = 0;

    // A run started or ended: Run and Stop change their enabled state.
    virtual void RunStateChanged() = 0;
    // What escaped a run, for the last-resort dialog.
    virtual void ReportException(std::exception_ptr failure) = 0;
};

}  // namespace vornic::app

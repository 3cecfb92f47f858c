// A recording double of the document window for run tests: it keeps the
// state a person would see (bars, editor, selected line, icons, info bar,
// view) and a log of the calls, in order. Its view loads each page at once,
// or, with pagesLoad off, holds the load until the test ends it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/run/RunWindow.h"

namespace vornic::app::test {

class RecordingRunWindow : public RunWindow {
public:
    // The editor double's text and selection.
    std::string text = "line 1\nline 2\nline 3";
    int64_t lineCount = 3;
    std::string selText;
    int64_t selectionFirstLine = 0;
    std::string filePath;

    // What the window shows.
    bool editorEnabled = true;
    bool editorFocused = false;
    int64_t selectedLine = -1;
    std::map<int64_t, editor::IconHandle> icons;
    bool lineBarVisible = false;
    int64_t lineBarMaximum = 100;
    double lineBarValue = 0;
    bool relationBarVisible = false;
    double relationBarValue = 0;
    int64_t infoDuration = 0;
    std::string infoNotice;
    std::shared_ptr<const std::string> viewHtml;
    QUrl viewBase;
    int viewLoads = 0;
    // Whether a page is in the view as soon as it is given; off, its load
    // waits for EndLoad.
    bool pagesLoad = true;
    // Those told once the page that loads is in the view.
    std::vector<std::function<void()>> waiting;
    std::vector<std::string> melodies;
    int droppedMelodies = 0;
    int runStateChanges = 0;
    std::vector<std::exception_ptr> failures;
    std::vector<std::string> log;

    std::string EditorText() override { return text; }
    std::string EditorSelText() override { return selText; }
    int64_t EditorSelectionFirstLine() override { return selectionFirstLine; }
    int64_t EditorLineCount() override { return lineCount; }
    void SetEditorEnabled(bool enabled) override {
        editorEnabled = enabled;
        log.push_back(enabled ? "enable" : "disable");
    }
    void FocusEditor() override {
        editorFocused = true;
        log.push_back("focus");
    }
    void SelectEditorLine(int64_t line) override {
        selectedLine = line;
        log.push_back("select " + std::to_string(line));
    }
    void RedrawEditor(bool force) override { log.push_back(force ? "redraw forced" : "redraw"); }
    void InvalidateEditor() override { log.push_back("invalidate"); }
    void ClearLineIcons() override {
        icons.clear();
        log.push_back("clear icons");
    }
    void SetLineIcon(int64_t line, const editor::IconHandle& icon) override {
        icons[line] = icon;
        log.push_back("icon " + std::to_string(line));
    }
    void SetLineBarVisible(bool visible) override { lineBarVisible = visible; }
    void SetLineBarMaximum(int64_t maximum) override { lineBarMaximum = maximum; }
    void SetLineBarValue(double value) override { lineBarValue = value; }
    void SetRelationBarVisible(bool visible) override { relationBarVisible = visible; }
    void SetRelationBarValue(double value) override { relationBarValue = value; }
    void SetInfoDuration(int64_t milliseconds) override {
        infoDuration = milliseconds;
        log.push_back("info " + std::to_string(milliseconds));
    }
    void RepaintInfo() override {}
    void SetInfoNotice(const std::string& text) override {
        infoNotice = text;
        log.push_back(text.empty() ? "no notice" : "notice " + text);
    }
    // As the view: a waiter given with the page the view shows or loads
    // joins that load; another page drops the waiters of the one before.
    void LoadPage(std::shared_ptr<const std::string> html, const QUrl& base, std::function<void()> shown) override {
        const bool same = shown && viewHtml && html && *viewHtml == *html && viewBase == base;
        if (!same) {
            std::vector<std::function<void()>>(std::exchange(waiting, {})).clear();
            viewHtml = std::move(html);
            viewBase = base;
            ++viewLoads;
            log.push_back("load");
        }
        if (shown) waiting.push_back(std::move(shown));
        if (pagesLoad) EndLoad(true);
    }
    // The load under way ends: well (its waiters are told) or not (they
    // are dropped uncalled).
    void EndLoad(bool ok) {
        for (std::function<void()>& told : std::exchange(waiting, {}))
            if (ok) told();
    }
    std::string FilePath() override { return filePath; }
    void Beep2(const std::string& melody) override {
        melodies.push_back(melody);
        log.push_back("beep " + melody);
    }
    void DropPendingMelodies() override {
        ++droppedMelodies;
        log.push_back("drop melodies");
    }
    void RunStateChanged() override { ++runStateChanges; }
    void ReportException(std::exception_ptr failure) override {
        failures.push_back(failure);
        log.push_back("failure");
    }

    std::string view() const { return viewHtml ? *viewHtml : std::string("<none>"); }
};

}  // namespace vornic::app::test

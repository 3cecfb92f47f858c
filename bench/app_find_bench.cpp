// Replace All on the editor control, timed by hand: ./build/bench/app_find_bench
// A 100k-line document holding 10k occurrences of the term: Replace All
// (one scan, then the replacements through the text-change core under one
// undo group), then one Undo restoring the text. Goal: Replace All under
// 1 s. For comparison it also times the loop of searches Replace All
// stands for on the same document (each search reads the text from the
// caret on). Exits 1 when the goal is missed or the Undo does not restore.
#include <chrono>
#include <cstdio>
#include <string>

#include <QApplication>
#include <QLabel>

#include "app/find/CodeEditorFindTarget.h"
#include "app/find/FindWindow.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/ControlSeams.h"
#include "editor/paint/RecordingPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace {

using namespace vornic;
using namespace vornic::app;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// lines lines, every step-th holding the term "needle" once.
std::string document(int lines, int step) {
    std::string s;
    for (int i = 0; i < lines; ++i) {
        s += "extend total" + std::to_string(i) + " = price * quantity";
        if (i % step == 0) s += " // needle";
        s += '\n';
    }
    return s;
}

std::shared_ptr<editor::CodeEditor> control(const std::string& text) {
    auto e = editor::CodeEditor::create(std::make_shared<editor::HeadlessPlatform>());
    e->setSize(360, 560);
    e->Event_Open();
    e->setIgnoreRepaint(false);
    e->setText(text);
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    editor::ManualEventLoop loop;
    loop.install();
    auto pictures = std::make_shared<editor::RecordingPictureFactory>();
    pictures->addMarkerBitmaps();
    editor::EditorGlobals::setPictureFactory(pictures);
    std::shared_ptr<editor::CodeEditor> focused;
    FindWindow::setCurrentFocusedField([&]() -> std::shared_ptr<FindTarget> {
        return focused ? std::make_shared<CodeEditorFindTarget>(focused) : nullptr;
    });
    FindWindow::shared().lastSearchTerm = "needle";
    FindWindow::shared().lastReplaceTerm = "thread";
    FindWindow::shared().lastIgnoreCaseValue = false;
    FindWindow::instance();
    bool ok = true;

    {
        const std::string text = document(100000, 10);
        focused = control(text);
        const Clock::time_point t = Clock::now();
        FindWindow::replaceAll();
        const double replaceMs = msSince(t);
        const QString status = FindWindow::instance().results()->text();
        const Clock::time_point u = Clock::now();
        focused->Undo();
        const double undoMs = msSince(u);
        const bool restored = focused->Text() == text;
        std::printf("replace all: 100k lines (%zu KB), %s in %.0f ms (goal < 1000); one Undo %.0f ms, text %s\n",
                    text.size() >> 10, status.toStdString().c_str(), replaceMs, undoMs,
                    restored ? "restored" : "NOT RESTORED");
        ok = ok && replaceMs < 1000 && restored && status == "10000 Replaced";
        focused->Event_Close();
    }
    {
        // The loop of searches on the same document, for comparison.
        const std::string text = document(100000, 10);
        focused = control(text);
        const int64_t group = editor::EditorGlobals::NewUndoEventID();
        const Clock::time_point t = Clock::now();
        int64_t start = 0, count = 0;
        focused->setIgnoreRepaint(true);
        while (focused->Find("needle", false, false, false, start) >= 0) {
            focused->private_replace(focused->SelStart(), focused->SelLength(), "thread", true, group, false, false);
            start = focused->CaretPos();
            ++count;
        }
        focused->setIgnoreRepaint(false);
        std::printf("the loop of searches: 100k lines, %lld replaced in %.0f ms\n", static_cast<long long>(count),
                    msSince(t));
        focused->Event_Close();
    }
    focused.reset();
    FindWindow::resetForTests();
    std::printf("%s\n", ok ? "goal met" : "goal missed");
    return ok ? 0 : 1;
}

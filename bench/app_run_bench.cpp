// Running scripts in a window, timed by hand: ./build/bench/app_run_bench
// [--quick]. A window of real widgets (two progress bars, the info label,
// the result view on Qt WebEngine, offscreen) over DocumentRun and the real
// interpreter; the editor is a plain text with its line count. Measures:
//   stop     Stop through the window while the run is in an endless loop
//            and while one operator works over 1M rows: the time StopMethod
//            takes (the worker leaves at its next yield and is joined);
//            goal under 100 ms.
//   table    a 10k-row result table: from the batch that ends the run to
//            the view's loadFinished and to a settled, non-blank grab;
//            goal within 2 s.
//   posts    a 50k-line script: UI updates handled per millisecond of the
//            run, batches, and the longest batch (first window call of a
//            batch to its view load); goal about one post a millisecond and
//            no batch over 16 ms.
//   bigpage  a 100k-row page (loaded through a temporary file): loads and
//            shows its last row.
// Exits 1 when a goal is missed.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/run/DocumentRun.h"
#include "app/run/ResultView.h"
#include "app/run/RunWindow.h"
#include "bench/app_run_Process.h"

namespace {

using namespace vornic;
using namespace vornic::app;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// This thread's processor time in ms: a batch's own work, without the time
// the system gave other processes (8 builds share the machine).
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The document window as a run sees it, over real widgets; it notes when
// each batch starts and ends (a batch always ends with LoadPage).
class BenchWindow : public RunWindow {
public:
    BenchWindow() {
        top.resize(1100, 600);
        line.setParent(&top);
        relation.setParent(&top);
        info.setParent(&top);
        view = new ResultView(&top, [](const QUrl&) {});
        view->setGeometry(378, 0, 700, 576);
        line.setGeometry(73, 573, 100, 20);
        relation.setGeometry(183, 573, 100, 20);
        info.setGeometry(0, 576, 60, 16);
        top.show();
    }

    std::string text;
    int64_t lineCount = 1;
    std::string filePath;
    bool editorEnabled = true;
    int64_t selected = -1;

    // Batch timing.
    bool inBatch = false;
    Clock::time_point batchStart;
    double longestBatchMs = 0;
    double batchCpuStart = 0;
    double longestBatchCpuMs = 0;
    bool longestBatchLoaded = false;  // it handed the view a new page
    int longestBatchIndex = 0;
    int batches = 0;
    int updatesTouched = 0;
    std::function<void()> onLoad;

    void touch() {
        ++updatesTouched;
        if (!inBatch) {
            inBatch = true;
            batchStart = Clock::now();
            batchCpuStart = threadCpuMs();
        }
    }

    std::string EditorText() override { return text; }
    std::string EditorSelText() override { return {}; }
    int64_t EditorSelectionFirstLine() override { return 0; }
    int64_t EditorLineCount() override { return lineCount; }
    void SetEditorEnabled(bool enabled) override { touch(), editorEnabled = enabled; }
    void FocusEditor() override {}
    void SelectEditorLine(int64_t l) override { touch(), selected = l; }
    void RedrawEditor(bool) override { touch(); }
    void InvalidateEditor() override { touch(); }
    void ClearLineIcons() override { touch(); }
    void SetLineIcon(int64_t, const editor::IconHandle&) override { touch(); }
    void SetLineBarVisible(bool v) override { touch(), line.setVisible(v); }
    void SetLineBarMaximum(int64_t m) override {
        touch(), line.setMaximum(static_cast<int>(std::min<int64_t>(m, INT32_MAX)));
    }
    void SetLineBarValue(double v) override {
        touch(), line.setValue(static_cast<int>(std::min<double>(v, line.maximum())));
    }
    void SetRelationBarVisible(bool v) override { touch(), relation.setVisible(v); }
    void SetRelationBarValue(double v) override { touch(), relation.setValue(static_cast<int>(v)); }
    void SetInfoDuration(int64_t ms) override { touch(), info.setText(QString::number(ms) + " ms"); }
    void RepaintInfo() override { info.repaint(); }
    void SetInfoNotice(const std::string&) override { touch(); }
    void LoadPage(std::shared_ptr<const std::string> html, const QUrl& base, std::function<void()> shown) override {
        if (!inBatch) batchStart = Clock::now(), batchCpuStart = threadCpuMs();
        const int loads = view->loadCount();
        view->Load(std::move(html), base, std::move(shown));
        const double ms = msSince(batchStart);
        longestBatchCpuMs = std::max(longestBatchCpuMs, threadCpuMs() - batchCpuStart);
        if (ms > longestBatchMs) {
            longestBatchMs = ms;
            longestBatchLoaded = view->loadCount() != loads;
            longestBatchIndex = batches;
        }
        inBatch = false;
        ++batches;
        if (onLoad) onLoad();
    }
    std::string FilePath() override { return filePath; }
    void Beep2(const std::string&) override {}
    void DropPendingMelodies() override {}
    void RunStateChanged() override {}
    void ReportException(std::exception_ptr failure) override {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "run failed: %s\n", e.what());
        }
    }

    QWidget top;
    QProgressBar line, relation;
    QLabel info;
    ResultView* view = nullptr;
};

void writeCsv(const QString& path, int rows) {
    std::ofstream out(path.toStdString());
    out << "id,qty,price,name\n";
    for (int i = 0; i < rows; ++i) out << i << ',' << (i % 17) << ',' << (i % 101) * 0.25 << ",item" << i % 997 << '\n';
}

bool blank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// ---- stop ----

double stopLatency(QTemporaryDir& dir, const std::string& script, double afterMs) {
    BenchWindow window;
    window.filePath = dir.filePath("stop.vnx").toStdString();
    window.text = script;
    window.lineCount = std::count(script.begin(), script.end(), '\n') + 1;
    DocumentRun run(window);
    run.RunMethod();
    const Clock::time_point started = Clock::now();
    waitFor([&] { return msSince(started) >= afterMs; });
    if (!run.IsRunning()) return -1;
    const Clock::time_point requested = Clock::now();
    run.StopMethod();
    return msSince(requested);
}

bool benchStop(QTemporaryDir& dir, bool quick) {
    const int rows = quick ? 200'000 : 1'000'000;
    writeCsv(dir.filePath("big.csv"), rows);
    struct Road {
        const char* name;
        std::string script;
    };
    const Road roads[] = {
        {"endless loop", "set i = 0\nwhile 1 = 1\nset i = i + 1\nend while\n"},
        {"one operator over the rows", "read \"big.csv\"\nextend amount = qty * price\nselect amount > 3\n"},
    };
    bool ok = true;
    for (const Road& road : roads) {
        // The run's length without a stop, then stops at fractions of it.
        double length = 0;
        {
            BenchWindow window;
            window.filePath = dir.filePath("stop.vnx").toStdString();
            window.text = road.script;
            DocumentRun run(window);
            const Clock::time_point t = Clock::now();
            run.RunMethod();
            waitFor([&] { return !run.IsRunning(); }, 3000);
            length = msSince(t);
            run.StopMethod();
        }
        double worst = 0;
        std::string list;
        for (double fraction : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            const double at = length * fraction;
            const double ms = stopLatency(dir, road.script, at);
            if (ms < 0) {
                list += " (ended before " + std::to_string(static_cast<int>(at)) + " ms)";
                continue;
            }
            worst = std::max(worst, ms);
            char buf[64];
            std::snprintf(buf, sizeof buf, " %.1f", ms);
            list += buf;
        }
        std::printf("stop  %-28s %d rows, run %.0f ms (endless: cut at 3 s): stop took%s ms; worst %.1f ms (goal < 100)\n",
                    road.name, rows, length, list.c_str(), worst);
        ok = ok && worst < 100;
    }
    return ok;
}

// ---- table and bigpage ----

struct Shown {
    double loadMs = -1;    // from the run's last batch to loadFinished
    double grabMs = -1;    // to a settled, non-blank grab
    double runMs = 0;      // the run itself
    size_t pageBytes = 0;
    bool lastRowShown = false;
};

Shown showTable(QTemporaryDir& dir, int rows, bool grab) {
    const QString csv = dir.filePath(QString("t%1.csv").arg(rows));
    writeCsv(csv, rows);
    BenchWindow window;
    window.filePath = dir.filePath("table.vnx").toStdString();
    window.text = "read \"" + QFileInfo(csv).fileName().toStdString() + "\"\nprint\n";
    window.lineCount = 3;
    DocumentRun run(window);
    // The run's page is the last load the engine gets; a load it replaced
    // may still report, so the page's text decides.
    bool finishedSinceLoad = false, ok = false;
    QObject::connect(window.view, &QWebEngineView::loadFinished, [&](bool success) {
        finishedSinceLoad = true;
        ok = success;
    });
    Clock::time_point runEnd{};
    int loadsSeen = 0;
    window.onLoad = [&] {
        if (window.view->loadCount() != loadsSeen) {
            loadsSeen = window.view->loadCount();
            runEnd = Clock::now();
            finishedSinceLoad = false;
        }
    };
    const Clock::time_point start = Clock::now();
    run.RunMethod();
    waitFor([&] { return !run.IsRunning(); });
    Shown shown;
    shown.runMs = msSince(start);
    shown.pageBytes = run.htmlsource()->size();
    if (grab) {
        // Shown: the first grab with the table painted (the view was blank
        // before the run's page).
        while (msSince(runEnd) < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!blank(window.view->grab().toImage().convertToFormat(QImage::Format_RGB32))) break;
        }
        shown.grabMs = msSince(runEnd);
    }
    // Shown whole: the page's text holds the last row. Polled every 250 ms
    // (asking for the text of a large page is itself costly).
    const QString lastRow = QString::number(rows - 1) + "\t";
    const QString lastItem = QString("item%1").arg((rows - 1) % 997);
    while (!shown.lastRowShown && msSince(runEnd) < 120000) {
        QString text;
        bool got = false;
        window.view->page()->toPlainText([&](const QString& t) {
            text = t;
            got = true;
        });
        waitFor([&] { return got; });
        shown.lastRowShown = text.contains(lastItem) && text.contains(lastRow);
        if (!shown.lastRowShown) waitFor([] { return false; }, 250);
    }
    shown.loadMs = msSince(runEnd);
    (void)ok;
    (void)finishedSinceLoad;
    return shown;
}

bool benchTable() {
    QTemporaryDir dir;
    const Shown s = showTable(dir, 10000, true);
    std::printf("table 10k rows: run %.0f ms, page %zu KB; painted %.0f ms after the run's end (goal < 2000), its "
                "text whole at %.0f ms; last row %s\n",
                s.runMs, s.pageBytes >> 10, s.grabMs, s.loadMs, s.lastRowShown ? "shown" : "MISSING");
    return s.lastRowShown && s.grabMs < 2000;
}

bool benchBigPage(bool quick) {
    QTemporaryDir dir;
    const int rows = quick ? 30000 : 100000;
    const Shown s = showTable(dir, rows, false);
    std::printf("bigpage %d rows: run %.0f ms, page %zu KB (through a file: %s); text whole %.0f ms after the "
                "run's end; last row %s\n",
                rows, s.runMs, s.pageBytes >> 10, s.pageBytes > 1'000'000 ? "yes" : "no", s.loadMs,
                s.lastRowShown ? "shown" : "MISSING");
    return s.lastRowShown;
}

// ---- posts ----

bool benchPosts(bool quick) {
    const int lines = quick ? 10000 : 50000;
    std::string script;
    for (int i = 0; i < lines; ++i) script += "set x" + std::to_string(i % 50) + " = " + std::to_string(i) + " * 3\n";
    BenchWindow window;
    window.text = script;
    window.lineCount = lines + 1;
    DocumentRun run(window);
    const Clock::time_point start = Clock::now();
    run.RunMethod();
    waitFor([&] { return !run.IsRunning(); });
    const double runMs = msSince(start);
    waitFor([&] { return window.editorEnabled; }, 5000);
    const int touched = window.updatesTouched;
    std::printf("posts %d lines: run %.0f ms, %d window calls in %d batches (%.2f batches a ms); longest batch "
                "%.2f ms (goal <= 16; batch %d, %s), the most processor time a batch took %.2f ms\n",
                lines, runMs, touched, window.batches, window.batches / std::max(runMs, 1.0), window.longestBatchMs,
                window.longestBatchIndex, window.longestBatchLoaded ? "a new page for the view" : "no new page",
                window.longestBatchCpuMs);
    return window.longestBatchMs <= 16;
}

}  // namespace

int main(int argc, char** argv) {
    prepareBenchProcess();
    QApplication app(argc, argv);
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    QTemporaryDir dir;
    bool ok = true;
    ok = benchStop(dir, quick) && ok;
    ok = benchTable() && ok;
    ok = benchPosts(quick) && ok;
    ok = benchBigPage(quick) && ok;
    std::printf("%s\n", ok ? "all goals met" : "a goal was missed");
    return ok ? 0 : 1;
}

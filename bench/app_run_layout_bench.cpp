// How long the result view takes to lay out and show a large result table,
// and which engine settings change it. Timed by hand:
//
//   ./build/bench/app_run_layout_bench [--rounds N] [--rows 10000,100000]
//                                             [--variants a,b,...]
//
// runs every variant in a process of its own (engine switches are fixed
// for a process's life), interleaved round by round so that the load other
// work puts on a shared machine falls on every variant alike, and prints
// the median, least and most of each figure. One measurement, as a child
// process does it:
//
//   ./build/bench/app_run_layout_bench --one ROWS [--attr NAME=0|1]...
//
// with the engine's switches in QTWEBENGINE_CHROMIUM_FLAGS. The page is the
// one a run of `read "tN.csv"` + `print` gives (built once per row count by
// the real interpreter and page frame, kept in a cache folder); it goes to
// a real ResultView (JavaScript off, remote refused) of the document
// window's size, offscreen, after a small page has started the engine.
// From the ResultView::Load call:
//   load    to loadFinished
//   paint   to the first grab that is not blank
//   end     to the view showing the page's end: End is pressed in the view
//           from loadFinished on (again every 500 ms until it takes), and
//           the page reports a scroll position at its bottom and a grab
//           that differs from the top's picture
//   rcpu    the processor time the engine's processes (the renderer) took
//           from Load to end
//   bcpu    the same for this process (Qt, the in-process GPU service)
// (the two processor figures move far less with other work on a shared
// machine than the wall times do)
// and, after those, once (not timed against the others): whether the
// page's text holds the last row.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/run/ResultPage.h"
#include "app/run/ResultView.h"
#include "bench/app_run_Process.h"
#include "interpreter/LineHandler.h"

namespace {

using namespace vornic;
using namespace vornic::app;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Processor time in ms of this process (browser side: Qt, the in-process
// GPU and network services) and of its renderer children, from /proc: a
// figure that other work on a shared machine disturbs far less than wall time.
double cpuMsOf(const QString& statPath) {
    QFile f(statPath);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are
    // the 14th and 15th of the line.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// The engine's processes are this one's children (its zygotes) and their
// children (the renderer, forked from a zygote, so it shows the zygote's
// command line): all of them are summed.
double rendererCpuMs() {
    double sum = 0;
    const QString me = QString::number(getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid == me || !pid.front().isDigit()) continue;
        QString at = pid;
        for (int depth = 0; depth < 3 && !at.isEmpty() && at != "1"; ++depth) {
            QFile st("/proc/" + at + "/stat");
            if (!st.open(QIODevice::ReadOnly)) break;
            const QByteArray stat = st.readAll();
            at = QString::fromLatin1(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1));
            if (at == me) {
                sum += cpuMsOf("/proc/" + pid + "/stat");
                break;
            }
        }
    }
    return sum;
}

QString cacheDir() { return QDir::tempPath() + "/vornic-layout-bench-" + QString::number(geteuid()); }

// The page a run of read + print gives for a table of rows rows: made once
// by the interpreter and the page frame, then read from the cache.
std::shared_ptr<const std::string> resultPage(int rows) {
    QDir().mkpath(cacheDir());
    const QString pagePath = cacheDir() + QString("/page-%1.html").arg(rows);
    QFile cached(pagePath);
    if (cached.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = cached.readAll();
        return std::make_shared<const std::string>(bytes.constData(), bytes.size());
    }
    const QString csv = cacheDir() + QString("/t%1.csv").arg(rows);
    {
        std::ofstream out(csv.toStdString());
        out << "id,qty,price,name\n";
        for (int i = 0; i < rows; ++i)
            out << i << ',' << (i % 17) << ',' << (i % 101) * 0.25 << ",item" << i % 997 << '\n';
    }
    LineHandler lh("HTML");
    lh.currentpath = cacheDir().toStdString() + "/";
    const std::string wiki = lh.Run("read \"" + QFileInfo(csv).fileName().toStdString() + "\"\nprint\n");
    auto page = std::make_shared<const std::string>(BuildResultPage(wiki));
    QFile out(pagePath + ".part");
    if (out.open(QIODevice::WriteOnly)) {
        out.write(page->data(), static_cast<qint64>(page->size()));
        out.close();
        QFile::rename(pagePath + ".part", pagePath);
    }
    return page;
}

QImage grabOf(QWidget* view) { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool blank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first) return false;
    return true;
}

const std::map<QString, QWebEngineSettings::WebAttribute>& attributeNames() {
    static const std::map<QString, QWebEngineSettings::WebAttribute> names = {
        {"ScrollAnimatorEnabled", QWebEngineSettings::ScrollAnimatorEnabled},
        {"Accelerated2dCanvasEnabled", QWebEngineSettings::Accelerated2dCanvasEnabled},
        {"WebGLEnabled", QWebEngineSettings::WebGLEnabled},
        {"AutoLoadImages", QWebEngineSettings::AutoLoadImages},
        {"SpatialNavigationEnabled", QWebEngineSettings::SpatialNavigationEnabled},
        {"FocusOnNavigationEnabled", QWebEngineSettings::FocusOnNavigationEnabled},
        {"LinksIncludedInFocusChain", QWebEngineSettings::LinksIncludedInFocusChain},
        {"LocalStorageEnabled", QWebEngineSettings::LocalStorageEnabled},
        {"XSSAuditingEnabled", QWebEngineSettings::XSSAuditingEnabled},
        {"HyperlinkAuditingEnabled", QWebEngineSettings::HyperlinkAuditingEnabled},
        {"DnsPrefetchEnabled", QWebEngineSettings::DnsPrefetchEnabled},
        {"ErrorPageEnabled", QWebEngineSettings::ErrorPageEnabled},
        {"ShowScrollBars", QWebEngineSettings::ShowScrollBars},
        {"PrintElementBackgrounds", QWebEngineSettings::PrintElementBackgrounds},
    };
    return names;
}

// Diagnostic edits of the page's bytes (never what the program shows):
// where the layout time goes.
bool editPage(std::string& page, const QString& edit) {
    const auto replaceAll = [&](const std::string& from, const std::string& to) {
        std::string out;
        size_t at = 0;
        for (size_t hit; (hit = page.find(from, at)) != std::string::npos; at = hit + from.size())
            out.append(page, at, hit - at).append(to);
        out.append(page, at, std::string::npos);
        page = std::move(out);
    };
    const auto addRule = [&](const std::string& rule) { replaceAll("</style>", rule + "</style>"); };
    if (edit == "no-stray-p") replaceAll("<p></tr></p>", "</tr>"), replaceAll("<p></table></p>", "</table>");
    else if (edit == "css-separate") replaceAll("border-collapse: collapse", "");
    else if (edit == "css-fixed") addRule(" table.datatable {table-layout: fixed; width: 100%}");
    else if (edit == "css-table-none") addRule(" table.datatable {display: none}");
    else if (edit == "css-empty-p-none") addRule(" body > p:empty {display: none}");
    else return false;
    return true;
}

// One measurement in this process; prints one RESULT line.
int measureOne(int rows, const QStringList& attrs, const QString& edit) {
    auto page = resultPage(rows);
    if (!edit.isEmpty() && edit != "hidden-load" && edit != "page-hidden-load") {
        std::string bytes = *page;
        if (!editPage(bytes, edit)) {
            std::fprintf(stderr, "unknown page edit %s\n", qPrintable(edit));
            return 2;
        }
        page = std::make_shared<const std::string>(std::move(bytes));
    }
    const QUrl base = QUrl::fromLocalFile(cacheDir() + "/");
    QWebEngineSettings* settings = ResultView::sharedProfile()->settings();
    for (const QString& a : attrs) {
        const QStringList kv = a.split('=');
        const auto it = attributeNames().find(kv.value(0));
        if (it == attributeNames().end()) {
            std::fprintf(stderr, "unknown attribute %s\n", qPrintable(a));
            return 2;
        }
        settings->setAttribute(it->second, kv.value(1) == "1");
    }
    QWidget top;
    top.resize(1100, 600);
    auto* view = new ResultView(&top, [](const QUrl&) {});
    view->setGeometry(378, 0, 700, 576);
    top.show();

    // Start the engine (its processes, the profile) with a small page.
    bool finished = false;
    QObject::connect(view, &QWebEngineView::loadFinished, [&](bool) { finished = true; });
    view->Load(std::make_shared<const std::string>("<p>warm</p>"), base);
    if (!waitFor([&] { return finished; }, 60000)) return 3;
    waitFor([&] { return !blank(grabOf(view)); }, 10000);
    view->Load(std::make_shared<const std::string>(""), base);
    waitFor([&] { return blank(grabOf(view)); }, 10000);

    finished = false;
    // Diagnostics: no frames while the page loads (the view, or only the
    // page, hidden until loadFinished).
    if (edit == "hidden-load") view->hide();
    if (edit == "page-hidden-load") view->page()->setVisible(false);
    const double renderer0 = rendererCpuMs(), browser0 = cpuMsOf("/proc/self/stat");
    const Clock::time_point t0 = Clock::now();
    view->Load(page, base);
    double loadMs = -1, paintMs = -1, endMs = -1;
    QImage top0;
    Clock::time_point lastEnd{}, lastGrab{};
    const auto pressEnd = [&] {
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
        lastEnd = Clock::now();
    };
    const int limitMs = 300000;
    while (msSince(t0) < limitMs && endMs < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (loadMs < 0 && finished) {
            loadMs = msSince(t0);
            view->show();
            view->page()->setVisible(true);
            view->setFocus();
        }
        // The diagnostic that hides the table leaves nothing to scroll to
        // or paint: it is at its end once loaded.
        if (loadMs >= 0 && edit == "css-table-none") {
            endMs = loadMs;
            break;
        }
        if (paintMs < 0) {
            // A grab costs the main thread a rendering of the view: taken at
            // most every 25 ms, so that polling does not hold back the frames
            // it waits for.
            if (msSince(lastGrab) < 25) {
                QThread::usleep(1000);
                continue;
            }
            lastGrab = Clock::now();
            const QImage image = grabOf(view);
            if (!blank(image)) paintMs = msSince(t0), top0 = image;
            else continue;
        }
        if (loadMs < 0) {
            QThread::usleep(1000);
            continue;
        }
        const QWebEnginePage* p = view->page();
        if (msSince(lastEnd) > 500) pressEnd();
        const double bottom = p->scrollPosition().y() + view->height();
        if (p->scrollPosition().y() > 0 && bottom >= p->contentsSize().height() - 2) {
            const QImage image = grabOf(view);
            if (!blank(image) && image != top0) endMs = msSince(t0);
        }
        QThread::usleep(1000);
    }
    const double rendererMs = rendererCpuMs() - renderer0, browserMs = cpuMsOf("/proc/self/stat") - browser0;
    // The page's text holds the last row (checked once, after the timing).
    bool lastRow = false, got = false;
    view->page()->toPlainText([&](const QString& t) {
        lastRow = t.contains(QString("item%1").arg((rows - 1) % 997)) && t.contains(QString::number(rows - 1) + "\t");
        got = true;
    });
    waitFor([&] { return got; }, 120000);
    std::printf("RESULT rows=%d bytes=%zu load=%.0f paint=%.0f end=%.0f rcpu=%.0f bcpu=%.0f height=%.0f lastrow=%d\n",
                rows, page->size(), loadMs, paintMs, endMs, rendererMs, browserMs, view->page()->contentsSize().height(),
                lastRow ? 1 : 0);
    std::fflush(stdout);
    // Keeps the engine up a while (its trace is written at the end).
    if (const int hold = qEnvironmentVariableIntValue("LAYOUT_BENCH_HOLD_MS"); hold > 0)
        waitFor([] { return false; }, hold);
    return endMs >= 0 && lastRow ? 0 : 1;
}

// A variant: engine switches and view attributes.
struct Variant {
    QString name;
    QString flags;
    QStringList attrs;
    QString edit;  // a diagnostic page edit or hidden load
};

const std::vector<Variant>& allVariants() {
    static const std::vector<Variant> variants = {
        {"baseline", "", {}, {}},
        {"disable-gpu", "--disable-gpu", {}, {}},
        {"disable-gpu-compositing", "--disable-gpu-compositing", {}, {}},
        {"gpu-raster", "--enable-gpu-rasterization", {}, {}},
        {"raster-threads-4", "--num-raster-threads=4", {}, {}},
        {"no-partial-raster", "--disable-partial-raster", {}, {}},
        {"no-smooth-scroll", "--disable-smooth-scrolling", {}, {}},
        {"no-lcd-text", "--disable-lcd-text", {}, {}},
        {"no-threaded-scroll", "--disable-threaded-scrolling", {}, {}},
        {"no-a11y", "--disable-renderer-accessibility", {}, {}},
        {"no-paint-holding", "--disable-features=PaintHolding", {}, {}},
        {"no-skia-renderer", "--disable-features=SkiaRenderer", {}, {}},
        {"legacy-tables", "--disable-blink-features=LayoutNGTable", {}, {}},
        {"sync-parsing", "--enable-features=ForceSynchronousHTMLParsing", {}, {}},
        {"no-sync-parsing", "--disable-features=ForceSynchronousHTMLParsing", {}, {}},
        {"no-backgrounding", "--disable-renderer-backgrounding", {}, {}},
        {"no-subpixel-fonts", "--disable-font-subpixel-positioning", {}, {}},
        {"scroll-animator-off", "", {"ScrollAnimatorEnabled=0"}, {}},
        {"images-off", "", {"AutoLoadImages=0"}, {}},
        {"scrollbars-off", "", {"ShowScrollBars=0"}, {}},
        // Diagnostics, not settings the program could take.
        {"diag-hidden-load", "", {}, "hidden-load"},
        {"diag-page-hidden-load", "", {}, "page-hidden-load"},
        {"diag-no-stray-p", "", {}, "no-stray-p"},
        {"diag-css-separate", "", {}, "css-separate"},
        {"diag-css-fixed", "", {}, "css-fixed"},
        {"diag-css-empty-p-none", "", {}, "css-empty-p-none"},
        {"diag-css-table-none", "", {}, "css-table-none"},
    };
    return variants;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int drive(int rounds, const std::vector<int>& rowCounts, const QStringList& wanted) {
    std::vector<Variant> variants;
    for (const Variant& v : allVariants())
        if (wanted.isEmpty() || wanted.contains(v.name)) variants.push_back(v);
    // figures[rows][variant][figure] -> values
    std::map<int, std::map<QString, std::map<QString, std::vector<double>>>> figures;
    const QString self = QCoreApplication::applicationFilePath();
    for (int rows : rowCounts) resultPage(rows);  // made once, outside the timing
    for (int round = 0; round < rounds; ++round)
        for (int rows : rowCounts)
            for (const Variant& v : variants) {
                QProcess child;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("QTWEBENGINE_CHROMIUM_FLAGS", v.flags);
                child.setProcessEnvironment(env);
                QStringList args = {"--one", QString::number(rows)};
                for (const QString& a : v.attrs) args << "--attr" << a;
                if (!v.edit.isEmpty()) args << "--edit" << v.edit;
                child.start(self, args);
                child.waitForFinished(400000);
                const QString out = QString::fromUtf8(child.readAllStandardOutput());
                const int at = out.indexOf("RESULT ");
                QString line = at < 0 ? QString("FAILED (exit %1)").arg(child.exitCode()) : out.mid(at).trimmed();
                std::printf("round %d %-26s %s\n", round + 1, qPrintable(v.name), qPrintable(line));
                std::fflush(stdout);
                if (at < 0) continue;
                for (const QString& kv : line.split(' ')) {
                    const QStringList p = kv.split('=');
                    if (p.size() == 2 && (p[0] == "load" || p[0] == "paint" || p[0] == "end" || p[0] == "rcpu" ||
                                        p[0] == "bcpu"))
                        figures[rows][v.name][p[0]].push_back(p[1].toDouble());
                }
            }
    std::printf("\nmedian [least-most] in ms, %d rounds, from ResultView::Load (rcpu, bcpu: processor time)\n", rounds);
    for (int rows : rowCounts) {
        std::printf("%d rows\n", rows);
        for (const Variant& v : variants) {
            auto& f = figures[rows][v.name];
            std::printf("  %-26s", qPrintable(v.name));
            for (const char* name : {"load", "paint", "end", "rcpu", "bcpu"}) {
                auto& values = f[name];
                if (values.empty()) {
                    std::printf("  %s -", name);
                    continue;
                }
                std::printf(" %s %5.0f [%5.0f-%5.0f]", name, median(values),
                            *std::min_element(values.begin(), values.end()),
                            *std::max_element(values.begin(), values.end()));
            }
            std::printf("\n");
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does; the measuring children inherit the sandbox setting.
    prepareBenchProcess();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.value(0) == "--one") {
        QApplication app(argc, argv);
        QStringList attrs;
        QString edit;
        for (int i = 2; i + 1 < args.size(); ++i)
            if (args[i] == "--attr") attrs << args[++i];
            else if (args[i] == "--edit") edit = args[++i];
        return measureOne(args.value(1).toInt(), attrs, edit);
    }
    QCoreApplication app(argc, argv);
    int rounds = 3;
    std::vector<int> rowCounts = {10000, 100000};
    QStringList wanted;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--rounds") rounds = args[++i].toInt();
        else if (args[i] == "--rows") {
            rowCounts.clear();
            for (const QString& r : args[++i].split(',')) rowCounts.push_back(r.toInt());
        } else if (args[i] == "--variants")
            wanted = args[++i].split(',');
    }
    return drive(rounds, rowCounts, wanted);
}

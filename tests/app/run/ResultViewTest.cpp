// The result view on the real engine, offscreen: pages render (a result
// table, a 1.6 MB page whole), scripts do not run, nothing remote loads,
// a clicked link goes to the opener, relative links resolve against the
// base, a load of what is shown does nothing, and prints run one at a time.
//
// The engine loads and paints in processes of its own and in its own time:
// a load's end comes as a signal, and what the view shows is learnt by
// grabbing it until the grab shows what the test waits for. A grab may
// show the page before for a while after a load has ended, or a blank
// frame before the first paint, so every wait looks for a sign of the page
// it waits for, never only for the absence of the one before.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "../WaitFor.h"
#include "RecordingRunWindow.h"
#include "app/run/DocumentRun.h"
#include "app/run/ResultPage.h"
#include "app/run/ResultView.h"

namespace vornic::app {
namespace {

using testing::kHangCeilingMs;
using testing::waitFor;

// Loads html and waits for the engine to finish that load: only an end
// after a start that came after the call counts, not a late end of a load
// before. False on a failed load.
bool loadAndWait(ResultView& view, const std::string& html, const QUrl& base = {}) {
    bool started = false, finished = false, ok = false;
    const auto s = QObject::connect(&view, &QWebEngineView::loadStarted, [&] { started = true; });
    const auto c = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool success) {
        if (!started) return;
        finished = true;
        ok = success;
    });
    view.Load(std::make_shared<const std::string>(html), base);
    const bool came = waitFor([&] { return finished; });
    QObject::disconnect(s);
    QObject::disconnect(c);
    return came && ok;
}

QImage grabOf(ResultView& view) { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

int countPixels(const QImage& image, const std::function<bool(QRgb)>& match) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += match(image.pixel(x, y));
    return n;
}

bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool isBlue(QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) > 200; }
bool isDark(QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; }

// Whether the view comes to show what shows says of a grab; the grab that
// did is left in shown.
bool comesToShow(ResultView& view, const std::function<bool(const QImage&)>& shows, QImage* shown = nullptr) {
    return waitFor([&] {
        QImage now = grabOf(view);
        if (now.isNull() || !shows(now)) return false;
        if (shown) *shown = std::move(now);
        return true;
    });
}

// The page's text as the engine gives it. Its answer comes later; the
// state it writes is shared, so an answer after a failed wait harms nothing.
QString plainText(ResultView& view) {
    struct Answer {
        QString text;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    view.page()->toPlainText([answer](const QString& t) {
        answer->text = t;
        answer->done = true;
    });
    EXPECT_TRUE(waitFor([&] { return answer->done; })) << "the engine gave the page's text";
    return answer->text;
}

// A folder with a red picture beside a script document.
struct ScriptFolder {
    QTemporaryDir dir;
    ScriptFolder() {
        QImage red(60, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        red.save(dir.filePath("pic.png"));
    }
    QUrl base() const { return QUrl::fromLocalFile(dir.filePath("script.vnx")); }
};

class ResultViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<ResultView>(nullptr, [this](const QUrl& url) { opened.push_back(url); });
        view->resize(700, 500);
        view->show();
    }
    std::unique_ptr<ResultView> view;
    std::vector<QUrl> opened;
};

TEST_F(ResultViewTest, ARenderedResultTable) {
    const std::string page = BuildResultPage(
        "{| class=\"datatable\"\n! name !! qty\n|-\n| apple || 3\n|-\n| pear || 5\n|}\n");
    ASSERT_NE(page.find("<table"), std::string::npos);
    ASSERT_TRUE(loadAndWait(*view, page));
    EXPECT_TRUE(comesToShow(*view, [](const QImage& image) { return countPixels(image, isDark) > 200; }))
        << "borders and text of the table";
    const QString text = plainText(*view);
    EXPECT_TRUE(text.contains("apple")) << text.toStdString();
    EXPECT_TRUE(text.contains("pear"));
}

TEST_F(ResultViewTest, ScriptsInThePageDoNotRun) {
    ASSERT_TRUE(loadAndWait(*view, "<p id='x'>before</p><script>document.getElementById('x').textContent="
                                   "'after';</script><noscript>no scripts</noscript>"));
    const QString text = plainText(*view);
    EXPECT_TRUE(text.contains("before")) << text.toStdString();
    EXPECT_FALSE(text.contains("after"));
}

TEST_F(ResultViewTest, NothingRemoteIsLoaded) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.serverPort());
    const int refusedBefore = ResultView::refusedRequests();
    ASSERT_TRUE(loadAndWait(*view, "<link rel='stylesheet' href='" + origin + "/s.css'><img src='" + origin +
                                       "/a.png'><iframe src='" + origin + "/f.html'></iframe><p>text</p>"));
    // The page's load ends after its style sheet, picture and frame have
    // loaded or failed, so they have been asked for, and refused, by now;
    // a connection made for any of them would be waiting at the server.
    EXPECT_GE(ResultView::refusedRequests() - refusedBefore, 2);
    server.waitForNewConnection(0);  // takes in what has arrived, waits for nothing
    EXPECT_FALSE(server.hasPendingConnections()) << "no connection reached the server";
}

TEST_F(ResultViewTest, AClickedLinkGoesToTheOpener) {
    ASSERT_TRUE(loadAndWait(*view, "<body style='margin:0'><a href='https://example.invalid/doc' "
                                   "style='display:block;width:700px;height:500px;background:red'>link</a></body>"));
    ASSERT_TRUE(comesToShow(*view, [](const QImage& image) { return countPixels(image, isRed) > 100'000; }))
        << "the link is on screen, where the click goes";
    QWidget* target = view->focusProxy() ? view->focusProxy() : view.get();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front(), QUrl("https://example.invalid/doc"));
    EXPECT_TRUE(plainText(*view).contains("link")) << "the view stays on its page";
}

TEST_F(ResultViewTest, RelativeLinksResolveAgainstTheBase) {
    ScriptFolder folder;
    ASSERT_TRUE(loadAndWait(*view, "<body style='margin:0'><img src='pic.png'></body>", folder.base()));
    EXPECT_TRUE(comesToShow(*view, [](const QImage& image) { return countPixels(image, isRed) > 1500; }))
        << "the picture beside the script";
    // Without a base the picture cannot be found. A picture that failed
    // shows its alt text, here in big blue letters, and only once it has
    // failed, for good: a grab that shows the blue is of this page (not the
    // page before, still shown for a while after the load, nor a blank
    // frame) and of the picture's last state, so no red can come later.
    ASSERT_TRUE(loadAndWait(*view, "<body style='margin:0'><p>x</p><img src='pic.png' alt='MMMMMMMM' "
                                   "style='color:#0000ff;font:bold 72px monospace'></body>"));
    EXPECT_TRUE(plainText(*view).contains("x"));
    QImage shown;
    ASSERT_TRUE(comesToShow(*view, [](const QImage& image) { return countPixels(image, isBlue) > 3000; }, &shown))
        << "the picture failed: its alt text shows";
    EXPECT_EQ(countPixels(shown, isRed), 0) << "without a base nothing resolves, and nothing will";
}

TEST_F(ResultViewTest, APageOfOnePointSixMegabytesShowsWholeWithItsBase) {
    ScriptFolder folder;
    std::string rows;
    int n = 0;
    while (rows.size() < 1'600'000) rows += "|-\n| row " + std::to_string(n++) + " || \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n";
    const std::string page = BuildResultPage("<img src=\"pic.png\">\n{| class=\"datatable\"\n" + rows + "|}\nlast line\n");
    ASSERT_GT(page.size(), 1'600'000u);
    ASSERT_FALSE(ResultView::FitsInline(page));
    ASSERT_TRUE(loadAndWait(*view, page, folder.base()));
    EXPECT_EQ(view->fileLoadCount(), 1);
    const QString text = plainText(*view);
    EXPECT_TRUE(text.contains(QString::fromUtf8("row " + std::to_string(n - 1) + "\t\xC3\xA9t\xC3\xA9 \xE2\x82\xAC")))
        << text.right(200).toStdString();
    EXPECT_TRUE(text.endsWith("last line")) << text.right(100).toStdString();
    EXPECT_TRUE(comesToShow(*view, [](const QImage& image) { return countPixels(image, isRed) > 1500; }))
        << "the base still holds";
}

TEST_F(ResultViewTest, ALoadOfWhatIsShownDoesNothing) {
    auto html = std::make_shared<const std::string>("<p>same</p>");
    const QUrl base("file:///tmp/a.vnx");
    view->Load(html, base);
    view->Load(html, base);
    view->Load(std::make_shared<const std::string>("<p>same</p>"), base);
    EXPECT_EQ(view->loadCount(), 1);
    view->Load(html, QUrl("file:///tmp/b.vnx"));
    view->Load(std::make_shared<const std::string>("<p>other</p>"), QUrl("file:///tmp/b.vnx"));
    EXPECT_EQ(view->loadCount(), 3);
}

// Pages given one after another, each before the one before has loaded (a
// run's last page over the one its last batch of output asked for): the
// view comes to show the last one, which alone is told as shown; a page
// replaced before it loaded is not.
TEST_F(ResultViewTest, OfPagesGivenWhileAnotherLoadsTheLastIsShown) {
    std::string rows;
    while (rows.size() < 1'200'000) rows += "<p>a row that is long enough</p>";
    const struct {
        const char* label;
        std::string first, last;
    } cases[] = {
        {"inline over inline", "<p>first</p>", "<p>last</p>"},
        {"from a file over inline", "<p>first</p>", "<p>last</p>" + rows},
        {"inline over a file", "<p>first</p>" + rows, "<p>last</p>"},
    };
    const QUrl base("file:///tmp/a.vnx");
    for (const auto& c : cases) {
        view->Load(std::make_shared<const std::string>("<p>before</p>"), {});
        ASSERT_TRUE(waitFor([&] { return !view->loading(); })) << c.label;
        int firstShown = 0, lastShown = 0;
        view->Load(std::make_shared<const std::string>(c.first), base, [&] { ++firstShown; });
        view->Load(std::make_shared<const std::string>(c.last), base, [&] { ++lastShown; });
        ASSERT_TRUE(waitFor([&] { return !view->loading(); })) << c.label;
        EXPECT_EQ(lastShown, 1) << c.label;
        EXPECT_EQ(firstShown, 0) << c.label;
        const QString text = plainText(*view);
        EXPECT_TRUE(text.startsWith(QLatin1String("last"))) << c.label << ": " << text.left(40).toStdString();
    }
}

// A page too long to show inline goes to a file in a folder of its own in
// the temporary folder. Where $TMPDIR names a folder that is not there, the
// toolkit's temporary path is empty and that folder would be made at the
// root ("/" and the program's name), outside every folder the user named: the page is
// then not shown, and nothing is made.
TEST_F(ResultViewTest, APageTooLongToShowInlineMakesNothingWhereTheTemporaryFolderIsNotThere) {
    const QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray kept = qgetenv("TMPDIR");
    const bool had = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.filePath("gone")));
    const QStringList atRootBefore = QDir::root().entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    std::string rows;
    while (rows.size() < 2'200'000) rows += "|-\n| a row that is long enough\n";
    const std::string page = BuildResultPage("{|\n" + rows + "|}\n");
    ASSERT_FALSE(ResultView::FitsInline(page));
    const bool loaded = loadAndWait(*view, page);
    const QStringList atRootAfter = QDir::root().entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    if (had) {
        qputenv("TMPDIR", kept);
    } else {
        qunsetenv("TMPDIR");
    }
    for (const QString& name : atRootAfter) {
        if (atRootBefore.contains(name)) continue;
        ADD_FAILURE() << "/" << name.toStdString() << " appeared at the root";
        // (What the view made there goes with the test: it was not there.)
        if (name.startsWith(QCoreApplication::applicationName() + QLatin1Char('-')))
            QDir(QStringLiteral("/") + name).removeRecursively();
    }
    EXPECT_TRUE(loaded);
    EXPECT_EQ(view->fileLoadCount(), 0);
    EXPECT_TRUE(plainText(*view).contains("could not be shown"));
}

// The window double over the real view: the page of a run goes to the
// engine. The moment the run hands its page over, and the moment the view
// tells that page in, the test looks at the folder.
struct ViewWindow : test::RecordingRunWindow {
    ResultView& view;
    std::function<void()> atHandOver, atShown;
    explicit ViewWindow(ResultView& v) : view(v) {}
    void LoadPage(std::shared_ptr<const std::string> html, const QUrl& base, std::function<void()> shown) override {
        viewHtml = html;
        viewBase = base;
        if (shown) {
            atHandOver();
            shown = [this, told = std::move(shown)] {
                atShown();
                told();
            };
        }
        view.Load(std::move(html), base, std::move(shown));
    }
};

// A run whose transaction keeps a file of the user's ("tmp-a.csv" becomes
// "tmp-a.csv.kept-1") and whose page is too long to load inline: its record,
// which names the kept file, stays while the page loads and goes once the
// engine has it in the view; where the page cannot be shown ($TMPDIR names
// no folder), it stays, and the next run in the program names the file.
TEST_F(ResultViewTest, TheRecordOfAKeptTextWaitsForTheRunsPageInTheView) {
    namespace fs = std::filesystem;
    for (const bool showable : {true, false}) {
        const char* label = showable ? "shown" : "not shown";
        const fs::path dir = fs::temp_directory_path() / ("vornic-view-kept-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "a.csv") << "old";
        std::ofstream(dir / "tmp-a.csv") << "the user's notes";
        const auto records = [&] {
            int found = 0;
            for (const auto& e : fs::directory_iterator(dir))
                found += e.path().filename().string().rfind(".vornic-transaction-", 0) == 0;
            return found;
        };
        const QTemporaryDir tmp;
        const QByteArray kept = qgetenv("TMPDIR");
        const bool had = qEnvironmentVariableIsSet("TMPDIR");
        if (!showable) qputenv("TMPDIR", QFile::encodeName(tmp.filePath("gone")));
        std::string rows;
        while (rows.size() < 2'200'000) rows += "|-\n| a row that is long enough\n";
        ViewWindow window(*view);
        int atHandOver = -1, atShown = -1;
        bool pageInView = false;
        window.atHandOver = [&] { atHandOver = records(); };
        window.atShown = [&] {
            atShown = records();
            pageInView = true;
        };
        window.text = "relation v\ninsert \"new\"\ntransaction\nwrite \"a.csv\"\nend transaction\n";
        window.lineCount = 5;
        window.filePath = (dir / "main.vnx").string();
        DocumentRun run(window, [&](LineHandler& lh, const std::string& code) {
            return lh.Run(code) + "{|\n" + rows + "|}\n";
        });
        ASSERT_FALSE(run.RunMethod()) << label;
        ASSERT_TRUE(waitFor([&] { return !run.IsRunning(); })) << label;
        ASSERT_FALSE(ResultView::FitsInline(*run.htmlsource())) << label;
        EXPECT_EQ(atHandOver, 1) << label << ": the record is there when the page is handed over";
        if (showable) {
            ASSERT_TRUE(waitFor([&] { return records() == 0; })) << label << ": the record went";
            EXPECT_TRUE(pageInView) << label << ": the record went before the view had the page";
            EXPECT_EQ(atShown, 1) << label;
            EXPECT_EQ(view->fileLoadCount(), 1) << label;
            EXPECT_TRUE(plainText(*view).contains("kept in tmp-a.csv.kept-1")) << label;
        } else {
            // (The engine answers a question about its page only once that
            // page is in: one asked during a load may go to the page it
            // replaces, and never be answered.)
            ASSERT_TRUE(waitFor([&] { return !view->loading(); })) << label;
            EXPECT_TRUE(plainText(*view).contains("could not be shown")) << label;
            EXPECT_FALSE(pageInView) << label;
            EXPECT_EQ(records(), 1) << label << ": the record went with a page that was not shown";
            LineHandler next;
            next.currentpath = dir.string() + "/";
            const std::string out = next.Run("echo \"next\"");
            EXPECT_NE(out.find("kept in tmp-a.csv.kept-1"), std::string::npos) << label << ": " << out;
            next.ResultShown();
        }
        if (had) {
            qputenv("TMPDIR", kept);
        } else {
            qunsetenv("TMPDIR");
        }
        fs::remove_all(dir);
    }
}

// What the engine's print threads do with two printers, seen from inside
// them: the first holds its thread inside the print until it is let go, or
// until the second printer is painted (which then ran beside it).
struct PrintThreads {
    std::mutex mutex;
    std::condition_variable changed;
    bool firstPainting = false;
    bool firstLetGo = false;
    bool firstThreadEnded = false;
    bool secondPainted = false;
    bool secondBesideFirst = false;  // painted while the first thread ran
};

class WatchedPrinter : public ResultView::PagePrinter {
public:
    WatchedPrinter(PrintThreads& threads, bool first, const QString& file)
        : PagePrinter(QPrinter::ScreenResolution), threads_(threads), first_(first) {
        setOutputFormat(QPrinter::PdfFormat);
        setOutputFileName(file);
    }
    QPaintEngine* paintEngine() const override {
        if (QThread::currentThread() != qApp->thread()) {
            std::unique_lock lock(threads_.mutex);
            if (first_ && !threads_.firstPainting) {
                threads_.firstPainting = true;
                // Direct: told on the thread as it ends, before it is deleted.
                QObject::connect(
                    QThread::currentThread(), &QThread::finished, QThread::currentThread(),
                    [&t = threads_] {
                        std::lock_guard l(t.mutex);
                        t.firstThreadEnded = true;
                    },
                    Qt::DirectConnection);
                threads_.changed.notify_all();
                threads_.changed.wait_for(lock, std::chrono::milliseconds(testsupport::kHangCeilingMs),
                                          [&] { return threads_.firstLetGo || threads_.secondPainted; });
            } else if (!first_ && !threads_.secondPainted) {
                threads_.secondPainted = true;
                threads_.secondBesideFirst = !threads_.firstThreadEnded;
                threads_.changed.notify_all();
            }
        }
        return PagePrinter::paintEngine();
    }

private:
    PrintThreads& threads_;
    const bool first_;
};

// Two views print at once. The engine draws each print on a thread of its
// own through a PDF library that is not safe for two threads, and tells a
// print's end before its thread has let go of it: the second print starts
// only once the first one's thread has ended, and both are made.
TEST(ResultViewPrint, APrintWaitsUntilTheThreadOfTheOneBeforeHasEnded) {
    QTemporaryDir dir;
    ResultView first, second;
    for (ResultView* v : {&first, &second}) {
        v->resize(400, 300);
        v->show();
    }
    ASSERT_TRUE(loadAndWait(first, "<p>first page</p>"));
    ASSERT_TRUE(loadAndWait(second, "<p>second page</p>"));
    PrintThreads threads;
    WatchedPrinter firstPrinter(threads, true, dir.filePath("first.pdf"));
    WatchedPrinter secondPrinter(threads, false, dir.filePath("second.pdf"));
    std::vector<bool> firstEnded, secondEnded;
    QObject::connect(&first, &QWebEngineView::printFinished, [&](bool ok) { firstEnded.push_back(ok); });
    QObject::connect(&second, &QWebEngineView::printFinished, [&](bool ok) { secondEnded.push_back(ok); });
    auto holds = [&](const std::function<bool()>& condition) {
        std::lock_guard lock(threads.mutex);
        return condition();
    };

    first.printPage(&firstPrinter);
    ASSERT_TRUE(waitFor([&] { return holds([&] { return threads.firstPainting; }); }));
    second.printPage(&secondPrinter);
    EXPECT_EQ(ResultView::waitingPrints(), 1) << "the second print waits";
    {
        std::lock_guard lock(threads.mutex);
        threads.firstLetGo = true;
        threads.changed.notify_all();
    }
    ASSERT_TRUE(waitFor([&] { return firstEnded.size() == 1 && secondEnded.size() == 1; }));
    EXPECT_TRUE(holds([&] { return threads.secondPainted && !threads.secondBesideFirst; }))
        << "the second print ran beside the first one's thread";
    EXPECT_EQ(firstEnded, std::vector<bool>{true});
    EXPECT_EQ(secondEnded, std::vector<bool>{true});
    EXPECT_EQ(ResultView::waitingPrints(), 0);
    for (const char* file : {"first.pdf", "second.pdf"}) EXPECT_GT(QFileInfo(dir.filePath(file)).size(), 0) << file;
}

// A printer that keeps, by a guarded pointer, the thread the engine paints
// it from: what a test may look at after the engine has deleted it.
class ThreadKeepingPrinter : public ResultView::PagePrinter {
public:
    explicit ThreadKeepingPrinter(const QString& file) : PagePrinter(QPrinter::ScreenResolution) {
        setOutputFormat(QPrinter::PdfFormat);
        setOutputFileName(file);
    }
    QPaintEngine* paintEngine() const override {
        if (QThread::currentThread() != qApp->thread()) {
            std::lock_guard lock(mutex_);
            thread_ = QThread::currentThread();
        }
        return PagePrinter::paintEngine();
    }
    QPointer<QThread> thread() const {
        std::lock_guard lock(mutex_);
        return thread_;
    }

private:
    mutable std::mutex mutex_;
    mutable QPointer<QThread> thread_;
};

// A print fails (its file cannot be made) and a slot told of its end before
// the queue turns the event loop, as a modal message does, until the
// engine has ended and deleted the print's thread. The queue then hears of
// the end without touching that thread, and takes the next print.
TEST(ResultViewPrint, AFailedPrintsEndIsSafeOnceItsThreadHasGone) {
    QTemporaryDir dir;
    ResultView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(loadAndWait(view, "<p>the page</p>"));
    ThreadKeepingPrinter failing(dir.filePath("missing/out.pdf"));
    ThreadKeepingPrinter next(dir.filePath("out.pdf"));
    std::vector<bool> ended;
    bool paintedOnAThread = false;
    bool threadGone = false;
    // Connected before the print is asked for, as the window's message is.
    QObject::connect(&view, &QWebEngineView::printFinished, [&](bool ok) {
        ended.push_back(ok);
        if (ok) return;
        const QPointer<QThread> thread = failing.thread();
        paintedOnAThread = !thread.isNull();
        // The loop of a modal message, up until the thread has gone. What
        // the engine deletes later goes at once, as it has gone by the time
        // a user answers a message left up a while.
        QEventLoop modal;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (thread.isNull()) modal.quit();
        });
        poll.start(1);  // the pace of the polling
        QTimer::singleShot(kHangCeilingMs, &modal, &QEventLoop::quit);
        modal.exec();
        threadGone = thread.isNull();
    });
    view.printPage(&failing);
    ASSERT_TRUE(waitFor([&] { return !ended.empty(); }));
    EXPECT_TRUE(paintedOnAThread) << "the engine drew the failing print on a thread";
    EXPECT_TRUE(threadGone) << "the print's thread went while the slot's loop turned";
    EXPECT_TRUE(waitFor([] { return !ResultView::printsUnderWay(); })) << "the queue heard of the end";
    view.printPage(&next);
    ASSERT_TRUE(waitFor([&] { return ended.size() == 2; })) << "the next print is made";
    EXPECT_EQ(ended, (std::vector<bool>{false, true}));
    EXPECT_GT(QFileInfo(dir.filePath("out.pdf")).size(), 0);
}

TEST(ResultViewPage, InlineLimitAndBaseElement) {
    EXPECT_TRUE(ResultView::FitsInline(std::string(2'000'000, 'a')));
    EXPECT_FALSE(ResultView::FitsInline(std::string(2'100'000, 'a')));
    EXPECT_TRUE(ResultView::FitsInline(std::string(690'000, '<')));
    EXPECT_FALSE(ResultView::FitsInline(std::string(700'000, '<'))) << "percent-encoded thrice";
    const QUrl base = QUrl::fromLocalFile("/a b/s\"x.vnx");
    EXPECT_EQ(ResultView::WithBase("<!DOCTYPE html><p>", base),
              "<!DOCTYPE html><base href=\"file:///a%20b/s%22x.vnx\"><p>");
    EXPECT_EQ(ResultView::WithBase("abc<p class='error'>", base), "<base href=\"file:///a%20b/s%22x.vnx\">abc<p class='error'>");
}

}  // namespace
}  // namespace vornic::app

// The window's viewer pages and printing through the document seams:
// Syntax and About without a base, Show Wikitext with the document's base,
// Website through the URL opener, Page Setup kept per window (cancelled:
// nothing changes), Print of the script and Print HTML of what the view
// shows, both to PDF and read back, and both to a destination that cannot
// be opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <thread>

#include "../../base/HangCeiling.h"
#include "../FileSizeLimit.h"
#include "../ToolOutput.h"
#include "../WaitFor.h"
#include "WindowTestSupport.h"
#include "app/documents/PageSetup.h"
#include "app/documents/ViewerPages.h"
#include "app/run/DocumentRun.h"
#include "app/run/ResultView.h"

namespace vornic::app::testing {
namespace {

class DocumentPages : public ::testing::Test {
protected:
    void SetUp() override {
        fakes().documentDialogs->reset();
        fakes().urlOpener->opened.clear();
        window = new DemoWindow();
        window->show();
        window->file = dir.filePath("doc.vnx").toStdString();
    }
    void TearDown() override { closeAllWindows(); }
    std::string shown() const { return *window->Notebook()->shownHtml(); }
    // A script and a page of its own shown, for the prints.
    void showAPrintablePage() {
        window->setTitle("doc.vnx");
        window->TestField().setText("echo \"printed\"\n");
        setResults("x", "<p>the result</p>");
        QSignalSpy loaded(window->Notebook(), &QWebEngineView::loadFinished);
        MenuDispatch::instance().choose("MenuWikitext", 0);
        ASSERT_TRUE(loaded.wait(kHangCeilingMs));
    }
    void setResults(const std::string& wikitext, const std::string& html) {
        window->LineHandlerThread1().SetSources(std::make_shared<const std::string>(html),
                                                std::make_shared<const std::string>(wikitext));
    }

    QTemporaryDir dir;
    DemoWindow* window = nullptr;
};

TEST_F(DocumentPages, ViewerPagesAndTheirBases) {
    MenuDispatch::instance().choose("SyntaxMenu", 0);
    EXPECT_EQ(shown(), SyntaxHelpPage().toStdString());
    EXPECT_TRUE(window->Notebook()->shownBase().isEmpty()) << "no base, even with a document";
    MenuDispatch::instance().choose("AboutMenu", 1);
    EXPECT_EQ(shown(), AboutPage().toStdString());
    EXPECT_TRUE(window->Notebook()->shownBase().isEmpty());
    setResults("'''bold''' <b>x</b>", "<p>page</p>");
    MenuDispatch::instance().choose("MenuWikitext", 0);
    EXPECT_EQ(shown(), "<html><body><pre>'''bold''' <b>x</b></body></html>");
    EXPECT_EQ(window->Notebook()->shownBase(), QUrl::fromLocalFile(dir.filePath("doc.vnx")));
    EXPECT_EQ(window->htmlsource(), "<p>page</p>") << "showing a page changes no result";
    MenuDispatch::instance().choose("MenuWebsite", 0);
    ASSERT_EQ(fakes().urlOpener->opened.size(), 1u);
    EXPECT_EQ(fakes().urlOpener->opened[0].path(), "/vornic-doc");
    EXPECT_EQ(shown(), "<html><body><pre>'''bold''' <b>x</b></body></html>") << "the view keeps its page";
}

TEST_F(DocumentPages, PageSetupIsKeptPerWindowAndACancelChangesNothing) {
    const int64_t margin = window->TestField().RightMarginAtPixel();
    MenuDispatch::instance().choose("FilePageSetup", 0);
    EXPECT_EQ(fakes().documentDialogs->pageSetups, 1);
    EXPECT_TRUE(window->PrinterSetupString.isEmpty());
    EXPECT_EQ(window->TestField().RightMarginAtPixel(), margin);

    const QPageLayout a5(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 20, 10, 20),
                         QPageLayout::Millimeter);
    fakes().documentDialogs->pageSetupAnswer = a5;
    MenuDispatch::instance().choose("FilePageSetup", 0);
    QPageLayout read;
    QString printer;
    ASSERT_TRUE(ReadPrinterSetupString(window->PrinterSetupString, read, printer));
    EXPECT_TRUE(read.pageSize().isEquivalentTo(a5.pageSize()));
    EXPECT_EQ(read.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(window->TestField().RightMarginAtPixel(), static_cast<int64_t>(PrintableAreaOf(a5).width));

    // The next dialog starts from the kept settings.
    fakes().documentDialogs->pageSetupAnswer.reset();
    MenuDispatch::instance().choose("FilePrint", 0);
    EXPECT_TRUE(fakes().documentDialogs->printedLayout.pageSize().isEquivalentTo(a5.pageSize()));
    EXPECT_EQ(fakes().documentDialogs->printedLayout.orientation(), QPageLayout::Landscape);
}

TEST_F(DocumentPages, PrintTheScriptAndThePageToPdf) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    std::string script;
    for (int i = 1; i <= 120; ++i) script += "echo \"line " + std::to_string(i) + "\"\n";
    window->TestField().setText(script);
    MenuDispatch::instance().choose("FilePrint", 0);  // cancelled
    const QString pdf = dir.filePath("script.pdf");
    EXPECT_FALSE(QFile::exists(pdf));
    fakes().documentDialogs->printAnswer = pdf;
    MenuDispatch::instance().choose("FilePrint", 0);
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = toolOutput("pdftotext", {"-layout", pdf, "-"});
    qsizetype at = 0;
    for (int i = 1; i <= 120; ++i) {
        at = text.indexOf(QString("echo \"line %1\"").arg(i), at);
        ASSERT_GE(at, 0) << "line " << i << " printed, after the one before";
    }
    EXPECT_GT(toolOutput("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+[2-9]")), 0) << "over several pages";

    setResults("== r ==\nMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\nWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "<p>the result</p>");
    QSignalSpy loaded(window->Notebook(), &QWebEngineView::loadFinished);
    MenuDispatch::instance().choose("MenuWikitext", 0);
    ASSERT_TRUE(loaded.wait(kHangCeilingMs));
    const QString html = dir.filePath("page.pdf");
    fakes().documentDialogs->printAnswer = html;
    QSignalSpy printed(window->Notebook(), &QWebEngineView::printFinished);
    MenuDispatch::instance().choose("FilePrintHTML", 0);
    ASSERT_TRUE(printed.count() > 0 || printed.wait(kHangCeilingMs));
    ASSERT_TRUE(QFile::exists(html));
    // The engine prints its pages as pictures: the first page, rendered,
    // shows the text in dark pixels.
    ASSERT_FALSE(QStandardPaths::findExecutable("pdftoppm").isEmpty());
    toolOutput("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", html, dir.filePath("page")});
    const QImage page(QDir(dir.path()).entryInfoList({"page*.png"}).value(0).filePath());
    ASSERT_FALSE(page.isNull());
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20) << "what the view shows is printed";
}

// The engine prints each sheet as a picture at the printer's resolution: a
// page of several sheets full of text stays under 3 MB a sheet (at 1200 dpi
// each of these sheets took near 10 MB), and every sheet still shows its text.
TEST_F(DocumentPages, PrintHtmlSheetsStaySmall) {
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
    std::string wikitext;
    for (int i = 1; i <= 200; ++i) wikitext += "row " + std::to_string(i) + " MMMMWWWW 0123456789 the quick brown fox\n";
    setResults(wikitext, "<p>r</p>");
    QSignalSpy loaded(window->Notebook(), &QWebEngineView::loadFinished);
    MenuDispatch::instance().choose("MenuWikitext", 0);
    ASSERT_TRUE(loaded.wait(kHangCeilingMs));
    const QString pdf = dir.filePath("sheets.pdf");
    fakes().documentDialogs->printAnswer = pdf;
    QSignalSpy printed(window->Notebook(), &QWebEngineView::printFinished);
    MenuDispatch::instance().choose("FilePrintHTML", 0);
    ASSERT_TRUE(printed.count() > 0 || printed.wait(kHangCeilingMs));
    const QRegularExpressionMatch pages =
        QRegularExpression("Pages:\\s+(\\d+)").match(toolOutput("pdfinfo", {pdf}));
    ASSERT_TRUE(pages.hasMatch());
    const int sheets = pages.captured(1).toInt();
    ASSERT_GE(sheets, 3) << "a page of several sheets";
    EXPECT_LT(QFileInfo(pdf).size() / sheets, 3 * 1024 * 1024) << "bytes a sheet";
    for (int sheet : {1, sheets}) {
        const QString prefix = dir.filePath(QString("sheet%1").arg(sheet));
        toolOutput("pdftoppm", {"-png", "-r", "100", "-f", QString::number(sheet), "-l", QString::number(sheet),
                                "-singlefile", pdf, prefix});
        const QImage image(prefix + ".png");
        ASSERT_FALSE(image.isNull());
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 100;
        EXPECT_GT(dark, 1000) << "sheet " << sheet << " shows its text";
    }
}

// Print and Print HTML to a destination that cannot be opened (a file in a
// folder that does not exist, a folder given as the file): the user is told
// what was not printed and why, as a failed save tells, instead of the
// last-resort dialog or nothing, and the window goes on: the next print of
// each kind is made. A page whose window has closed is told all the same.
TEST_F(DocumentPages, APrintThatCannotStartIsToldAndTheWindowGoesOn) {
    ASSERT_NO_FATAL_FAILURE(showAPrintablePage());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.pdf"));
    struct Case {
        const char* what;
        QString destination;
    };
    const Case cases[] = {
        {"a file in a missing folder", dir.filePath("missing/out.pdf")},
        {"a folder as the file", dir.filePath("folder.pdf")},
    };
    FakeDialogs& dialogs = *fakes().dialogs;
    for (const Case& c : cases) {
        dialogs.reset();
        fakes().documentDialogs->printAnswer = c.destination;
        // Through the menu item, as the user chooses it: the item's own
        // guard would hand an escaped exception to the last-resort dialog.
        MenuBar1::instance().item("FilePrint")->trigger();
        EXPECT_TRUE(dialogs.lastResortTexts.empty()) << c.what;
        ASSERT_EQ(dialogs.failures.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.failures[0].toStdString(), "Script not printed doc.vnx (The printer could not be started.)")
            << c.what;

        dialogs.reset();
        QSignalSpy printed(window->Notebook(), &QWebEngineView::printFinished);
        MenuBar1::instance().item("FilePrintHTML")->trigger();
        ASSERT_TRUE(printed.count() > 0 || printed.wait(kHangCeilingMs)) << c.what;
        EXPECT_FALSE(printed.at(0).at(0).toBool()) << c.what << ": the engine reports the failure";
        ASSERT_TRUE(waitFor([&] { return !dialogs.failures.empty(); })) << c.what << ": the user is told";
        ASSERT_EQ(dialogs.failures.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.failures[0].toStdString(),
                  "Page not printed doc.vnx (The printer could not be started, or the page could not be drawn.)")
            << c.what;
        EXPECT_TRUE(dialogs.lastResortTexts.empty()) << c.what;
    }

    // The window goes on: both prints to a file that can be written are made,
    // and a print that works tells nothing.
    dialogs.reset();
    const int shownDialogs = fakes().documentDialogs->printDialogs;
    fakes().documentDialogs->printAnswer = dir.filePath("script.pdf");
    MenuBar1::instance().item("FilePrint")->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath("script.pdf")));
    fakes().documentDialogs->printAnswer = dir.filePath("page.pdf");
    QSignalSpy printed(window->Notebook(), &QWebEngineView::printFinished);
    MenuBar1::instance().item("FilePrintHTML")->trigger();
    EXPECT_EQ(fakes().documentDialogs->printDialogs, shownDialogs + 2) << "a failed page print refuses no next one";
    ASSERT_TRUE(printed.count() > 0 || printed.wait(kHangCeilingMs));
    EXPECT_TRUE(printed.at(0).at(0).toBool());
    spin();
    EXPECT_TRUE(QFile::exists(dir.filePath("page.pdf")));
    EXPECT_TRUE(dialogs.failures.empty());
    EXPECT_TRUE(dialogs.lastResortTexts.empty());

    // A page whose window closes while it prints is still told when it fails.
    fakes().documentDialogs->printAnswer = dir.filePath("missing/late.pdf");
    QSignalSpy late(window->Notebook(), &QWebEngineView::printFinished);
    MenuBar1::instance().item("FilePrintHTML")->trigger();
    dialogs.sheetAnswer = "NoSave";
    QPointer<DemoWindow> gone(window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(gone.isNull()) << "the window is gone while its page prints";
    ASSERT_EQ(late.count(), 0);
    ASSERT_TRUE(late.wait(kHangCeilingMs));
    ASSERT_TRUE(waitFor([&] { return !dialogs.failures.empty(); }));
    EXPECT_EQ(dialogs.failures[0].toStdString(),
              "Page not printed doc.vnx (The printer could not be started, or the page could not be drawn.)");
    EXPECT_TRUE(dialogs.lastResortTexts.empty());
}

// A FIFO as the file, there since the print dialog looked: both prints are
// refused with why and nothing opens it. (Should one open it, the watch
// reads from it after the ceiling, so that the test fails, not hangs.)
TEST_F(DocumentPages, APrintToAFifoIsRefusedUnopened) {
    ASSERT_NO_FATAL_FAILURE(showAPrintablePage());
    const QString fifo = dir.filePath("fifo.pdf");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0666), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> opened{false};
    std::thread watch([&] {
        if (testsupport::pollUntil([&] { return done.load(); })) return;
        opened = true;
        const int fd = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[4096];
        while (fd >= 0 && !done) {
            if (::read(fd, buffer, sizeof buffer) <= 0) std::this_thread::yield();
        }
        if (fd >= 0) ::close(fd);
    });
    const auto joined = qScopeGuard([&] {
        done = true;
        watch.join();
    });
    FakeDialogs& dialogs = *fakes().dialogs;
    dialogs.reset();
    fakes().documentDialogs->printAnswer = fifo;
    MenuBar1::instance().item("FilePrint")->trigger();
    ASSERT_EQ(dialogs.failures.size(), 1u);
    EXPECT_EQ(dialogs.failures[0].toStdString(), "Script not printed doc.vnx (not a plain file)");
    dialogs.reset();
    MenuBar1::instance().item("FilePrintHTML")->trigger();
    ASSERT_EQ(dialogs.failures.size(), 1u);
    EXPECT_EQ(dialogs.failures[0].toStdString(), "Page not printed doc.vnx (not a plain file)");
    EXPECT_TRUE(dialogs.lastResortTexts.empty());
    EXPECT_FALSE(opened) << "a print waited on the FIFO";
    EXPECT_TRUE(std::filesystem::is_fifo(fifo.toStdString()));
}

// The files of a folder, hidden ones too.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Print and Print HTML over a PDF that is there already: a print cut short
// part way (the file may grow no further) leaves the old file as it was and
// no temporary file, and tells why; a print that is made whole replaces the
// old file, again leaving nothing beside it.
TEST_F(DocumentPages, APrintCutShortLeavesTheOldFileAndTellsWhy) {
    window->setTitle("doc.vnx");
    std::string script;
    for (int i = 1; i <= 300; ++i) script += "echo \"line " + std::to_string(i) + " of the script\"\n";
    window->TestField().setText(script);
    setResults("== r ==\nthe result page", "<p>the result</p>");
    QSignalSpy loaded(window->Notebook(), &QWebEngineView::loadFinished);
    MenuDispatch::instance().choose("MenuWikitext", 0);
    ASSERT_TRUE(loaded.wait(kHangCeilingMs));
    struct Road {
        const char* what;
        const char* item;
        const char* told;
    };
    const Road roads[] = {
        {"Print", "FilePrint", "Script not printed doc.vnx (File too large)"},
        {"Print HTML", "FilePrintHTML", "Page not printed doc.vnx (File too large)"},
    };
    const QByteArray old = "the old file, which stays whole";
    const QString pdf = dir.filePath("out.pdf");
    FakeDialogs& dialogs = *fakes().dialogs;
    fakes().documentDialogs->printAnswer = pdf;
    const auto print = [&](const Road& road) {
        QSignalSpy printed(window->Notebook(), &QWebEngineView::printFinished);
        MenuBar1::instance().item(road.item)->trigger();
        if (std::string(road.item) == "FilePrintHTML") {
            ASSERT_TRUE(printed.count() > 0 || printed.wait(kHangCeilingMs)) << road.what;
        }
        spin();
    };
    ASSERT_TRUE(FileSizeLimit::signalIgnored()) << "the test program ignores the limit's signal as the program does";
    for (const Road& road : roads) {
        {
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        dialogs.reset();
        {
            const FileSizeLimit limit(4096);
            print(road);
        }
        EXPECT_EQ(dialogs.failures, std::vector<QString>{road.told}) << road.what << ": the user is told why";
        QFile after(pdf);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly)) << road.what;
        EXPECT_EQ(after.readAll(), old) << road.what << ": the old file stays as it was";
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.pdf"}) << road.what << ": no temporary file is left";

        dialogs.reset();
        print(road);
        EXPECT_TRUE(dialogs.failures.empty()) << road.what;
        QFile made(pdf);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly)) << road.what;
        const QByteArray bytes = made.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF") && bytes.trimmed().endsWith("%%EOF"))
            << road.what << ": a whole print takes the old file's place";
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"out.pdf"}) << road.what;
    }
    EXPECT_TRUE(dialogs.lastResortTexts.empty());
}

// Print HTML hands the page to the view and returns: the view prints in the
// background, a second Print HTML meanwhile is refused, and closing the
// window while its page prints takes the print down with it, the program
// going on as before.
TEST_F(DocumentPages, PrintHtmlRunsInTheBackgroundAndEndsWithItsWindow) {
    setResults("x", "<p>the result</p>");
    QSignalSpy loaded(window->Notebook(), &QWebEngineView::loadFinished);
    MenuDispatch::instance().choose("MenuWikitext", 0);
    ASSERT_TRUE(loaded.wait(kHangCeilingMs));
    AppServices::current()->melodies().waitIdle();
    fakes().takeNotes();

    fakes().documentDialogs->printAnswer = dir.filePath("first.pdf");
    QSignalSpy printed(window->Notebook(), &QWebEngineView::printFinished);
    MenuDispatch::instance().choose("FilePrintHTML", 0);
    EXPECT_EQ(printed.count(), 0) << "the command returns while the view prints";
    EXPECT_EQ(fakes().documentDialogs->printDialogs, 1);
    MenuDispatch::instance().choose("FilePrintHTML", 0);
    EXPECT_EQ(fakes().documentDialogs->printDialogs, 1) << "no second dialog while a page prints";
    AppServices::current()->melodies().waitIdle();
    std::vector<int> notes;
    for (const NoteEvent& n : fakes().takeNotes())
        if (n.velocity > 0) notes.push_back(n.note);
    EXPECT_EQ(notes, std::vector<int>{60}) << "the refusal signal";
    ASSERT_TRUE(printed.count() > 0 || printed.wait(kHangCeilingMs));
    EXPECT_TRUE(QFile::exists(dir.filePath("first.pdf")));

    // Again, and the window closes while the page prints.
    fakes().documentDialogs->printAnswer = dir.filePath("second.pdf");
    MenuDispatch::instance().choose("FilePrintHTML", 0);
    EXPECT_EQ(fakes().documentDialogs->printDialogs, 2) << "a finished print takes the next one";
    ASSERT_EQ(printed.count(), 1) << "the page still prints when its window closes";
    QPointer<DemoWindow> gone(window);
    QPointer<ResultView> view(window->Notebook());
    window->close();
    ASSERT_TRUE(printed.count() > 1 || printed.wait(kHangCeilingMs)) << "the print goes on to its end";
    spin();
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(view.isNull()) << "the view goes once its print has ended";
    EXPECT_TRUE(QFile::exists(dir.filePath("second.pdf")));
    auto* next = new DemoWindow();
    next->show();
    spin();
    EXPECT_EQ(MenuDispatch::instance().windowCount(), 1) << "the program goes on";
}

}  // namespace
}  // namespace vornic::app::testing

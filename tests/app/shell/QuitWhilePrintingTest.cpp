// The quit while pages print: the program ends only once every page print
// under way has ended (the one running, one waiting in the queue, one whose
// window has closed), its PDF whole and every result view gone, so the web
// engine is never torn down under its print thread. A second quit meanwhile
// ends the program no sooner and no twice; a loop ended by another road
// (the system's quit) still waits for the prints before the program ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "../WaitFor.h"
#include "../window/WindowTestSupport.h"
#include "app/documents/DocumentHandOff.h"
#include "app/run/ResultView.h"
#include "app/shell/App.h"

namespace vornic::app::testing {
namespace {

// Whether the PDF at path is whole: a file cut short lacks the trailer.
bool pdfWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.readAll().trimmed().endsWith("%%EOF");
}

int resultViewsAlive() {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) count += qobject_cast<ResultView*>(widget) != nullptr;
    return count;
}

// What held at the moment the program was ended.
struct AtTheEnd {
    std::vector<bool> whole;
    bool printsUnderWay = true;
    int views = -1;
};

class QuitWhilePrinting : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        fakes().documentDialogs->reset();
    }
    void TearDown() override {
        App::instance()->endProgram = {};
        waitFor([] { return !ResultView::printsUnderWay(); });
        closeAllWindows();
    }

    // A window showing a page of several sheets, its print to name asked
    // for: the print runs, or waits behind the one that does.
    DemoWindow* printingWindow(const QString& name) {
        auto* window = new DemoWindow();
        window->show();
        std::string wikitext;
        for (int i = 1; i <= 200; ++i) wikitext += "row " + std::to_string(i) + " the quick brown fox\n";
        window->LineHandlerThread1().SetSources(std::make_shared<const std::string>("<p>r</p>"),
                                                std::make_shared<const std::string>(wikitext));
        QSignalSpy loaded(window->Notebook(), &QWebEngineView::loadFinished);
        window->_MenuWikitext_Action();
        EXPECT_TRUE(loaded.wait(kHangCeilingMs)) << name.toStdString();
        fakes().documentDialogs->printAnswer = dir.filePath(name);
        window->_FilePrintHTML_Action();
        return window;
    }

    AtTheEnd state(const std::vector<QString>& names) const {
        AtTheEnd at;
        for (const QString& name : names) at.whole.push_back(pdfWhole(dir.filePath(name)));
        at.printsUnderWay = ResultView::printsUnderWay();
        at.views = resultViewsAlive();
        return at;
    }

    QTemporaryDir dir;
};

// Quit while one window's page prints and another's waits, the printing
// window still open or closed first: no window stays, but the program ends
// only after both PDFs are whole and the views have gone. A second quit
// meanwhile changes nothing.
TEST_F(QuitWhilePrinting, TheProgramEndsOnceEveryPrintHasEnded) {
    struct Road {
        const char* name;
        bool closePrintingWindowFirst;
    };
    const Road roads[] = {
        {"quit while a page prints and another waits", false},
        {"the printing window closed, then quit", true},
    };
    const std::vector<QString> pdfs = {"running.pdf", "waiting.pdf"};
    for (const Road& road : roads) {
        for (const QString& pdf : pdfs) QFile::remove(dir.filePath(pdf));
        std::vector<AtTheEnd> ends;
        App::instance()->endProgram = [&] { ends.push_back(state(pdfs)); };
        DemoWindow* running = printingWindow(pdfs[0]);
        printingWindow(pdfs[1]);
        ASSERT_EQ(ResultView::waitingPrints(), 1) << road.name << ": the second print waits";
        if (road.closePrintingWindowFirst) running->close();

        App::instance()->quitNormally();
        EXPECT_EQ(App::instance()->WindowCount(), 0) << road.name;
        EXPECT_TRUE(ends.empty()) << road.name << ": the program ended while its pages printed";
        App::instance()->quitNormally();  // asked again meanwhile
        EXPECT_TRUE(ends.empty()) << road.name << ": a second quit ended the program";

        ASSERT_TRUE(waitFor([&] { return !ends.empty(); })) << road.name << ": the program never ended";
        spin();
        ASSERT_EQ(ends.size(), 1u) << road.name << ": ended once";
        EXPECT_EQ(ends[0].whole, (std::vector<bool>{true, true})) << road.name << ": both PDFs whole at the end";
        EXPECT_FALSE(ends[0].printsUnderWay) << road.name;
        EXPECT_EQ(ends[0].views, 0) << road.name << ": the kept views have gone";
        EXPECT_TRUE(fakes().dialogs->failures.empty()) << road.name;
    }
}

// The event loop ended by another road (the system's quit at a session's
// end) while a closed window's page prints: run() returns only once the
// print has ended and its view has gone.
TEST_F(QuitWhilePrinting, ALoopEndedByAnotherRoadStillWaitsForThePrints) {
    DemoWindow* window = printingWindow("page.pdf");
    window->close();
    ASSERT_TRUE(ResultView::printsUnderWay());
    QTimer::singleShot(0, App::instance(), [] { QCoreApplication::exit(0); });
    EXPECT_EQ(App::instance()->run(), 0);
    const AtTheEnd at = state({"page.pdf"});
    EXPECT_EQ(at.whole, std::vector<bool>{true});
    EXPECT_FALSE(at.printsUnderWay);
    EXPECT_EQ(at.views, 0);
}

// Ctrl+Q while a page prints, in the program's own event loop and with its
// own quit setting: the windows close and the program waits for the print.
// A later launch hands a document over meanwhile and the user types into
// its window. The print's end does not take that window along: the program
// answers a launch after it, and then the user closes the window, asked
// "Save changes?" first. (A view kept for a print that never runs holds the
// wait open until the typing is done, so the print cannot end first.)
TEST_F(QuitWhilePrinting, AWindowHandedOverWhileTheQuitWaitsKeepsTheProgramGoing) {
    const QString later = dir.filePath("later.vnx");
    {
        QFile file(later);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("echo \"later\"\n");
    }
    const QString server = QString("vornic-test-%1-quit-wait").arg(::getpid());
    DocumentHandOff running(server);
    ASSERT_EQ(running.HandOffOrListen({}), DocumentHandOff::Launch::Running);
    App::instance()->openHandedOver(running);
    printingWindow("page.pdf");
    QPointer<ResultView> gate = new ResultView();
    gate->keepUntilPrinted();

    std::future<DocumentHandOff::Launch> firstLaunch;
    std::future<bool> secondLaunch;
    QPointer<DemoWindow> handed;
    bool handedOpenAfterThePrintsEnd = false;
    int handOvers = 0;
    QTimer poll;
    QTimer::singleShot(0, App::instance(), [&] {
        App::instance()->quitNormally();  // Ctrl+Q
        firstLaunch = std::async(std::launch::async, [&] { return DocumentHandOff(server).HandOffOrListen({later}); });
    });
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (App::instance()->WindowCount() != 1) return;
        handed = dynamic_cast<DemoWindow*>(App::instance()->Window(0));
        poll.stop();
        if (!handed) return;
        type(*handed, "typed ");
        // Once every print has ended (the print, and the gate let go below),
        // the document is launched again: only a program still going answers.
        ResultView::whenPrintsEnded(&poll, [&] {
            secondLaunch = std::async(std::launch::async, [&] {
                return DocumentHandOff(server).HandToRunningProgram({later}, kHangCeilingMs);
            });
        });
        delete gate;
    });
    // After the program's own answer (the window to the front), the user
    // closes the window, as Ctrl+Q does, and does not save.
    QObject::connect(&running, &DocumentHandOff::DocumentsHandedOver, &poll, [&] {
        if (++handOvers != 2) return;
        handedOpenAfterThePrintsEnd = !handed.isNull();
        fakes().dialogs->sheetAnswer = "NoSave";
        App::instance()->quitNormally();
    });
    poll.start(1);  // the pace of the polling

    const int status = App::instance()->run();
    const int windowsAtTheEnd = App::instance()->WindowCount();
    delete gate;  // still there when the handed-over document never came
    ASSERT_TRUE(firstLaunch.valid());
    EXPECT_EQ(firstLaunch.get(), DocumentHandOff::Launch::HandedOver) << "the later launch handed its document over";
    ASSERT_TRUE(secondLaunch.valid());
    EXPECT_TRUE(secondLaunch.get()) << "the program answered a launch after the print's end";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(windowsAtTheEnd, 0) << "the program ended with a window open";
    EXPECT_TRUE(handedOpenAfterThePrintsEnd) << "the window outlived the print's end";
    EXPECT_EQ(fakes().dialogs->sheetShown, 1) << "\"Save changes?\" was asked";
    EXPECT_TRUE(pdfWhole(dir.filePath("page.pdf")));
}

}  // namespace
}  // namespace vornic::app::testing

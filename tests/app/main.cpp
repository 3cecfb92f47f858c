// The test program of the application: one App with fakes, offscreen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include "app/run/ResultView.h"
#include "app/services/CommandWindow.h"
#include "app/services/MenuDispatch.h"
#include "app/shell/App.h"
#include "base/FileSizeLimit.h"
#include "services/AppTestSupport.h"

namespace vornic::app::testing {
namespace {
AppFakes* gFakes = nullptr;
}

AppFakes& fakes() { return *gFakes; }

void spin() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // With no event loop running, processEvents leaves DeferredDelete events undelivered, so they
    // are sent by hand; the second pass handles what the destructors posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void closeAllWindows() {
    auto& d = MenuDispatch::instance();
    // Takes the first window each time; the loop ends because removeWindow shrinks the list. The
    // window leaves the dispatch before its widget goes, so the dispatch is not left holding a
    // deleted one.
    while (d.windowCount() > 0) {
        CommandWindow* w = d.window(0);
        d.removeWindow(w);
        delete w->widget();
    }
    spin();
}

}  // namespace vornic::app::testing

int main(int argc, char** argv) {
    using namespace vornic::app;
    using namespace vornic::app::testing;
    // As the program: past a file-size limit a write fails (FileSizeLimit.h).
    vornic::IgnoreFileSizeSignal();
    // Qt picks its platform when the application object is made, so this must come before App.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ResultView::prepareProcess();
    ::testing::InitGoogleTest(&argc, argv);
    // Declared before app and so destroyed after it: the note player's factory and melodySleeper
    // refer into it.
    AppFakes appFakes;
    gFakes = &appFakes;
    Services services;
    auto dialogs = std::make_unique<FakeDialogs>();
    auto alert = std::make_unique<FakeAlert>();
    // The raw pointers are taken before the moves below empty the unique_ptrs.
    appFakes.dialogs = dialogs.get();
    appFakes.alert = alert.get();
    services.dialogs = std::move(dialogs);
    auto documentDialogs = std::make_unique<FakeDocumentDialogs>();
    appFakes.documentDialogs = documentDialogs.get();
    services.documentDialogs = std::move(documentDialogs);
    services.alert = std::move(alert);
    auto urlOpener = std::make_unique<FakeUrlOpener>();
    appFakes.urlOpener = urlOpener.get();
    services.urlOpener = std::move(urlOpener);
    services.notePlayer = [&appFakes]() -> std::unique_ptr<NotePlayer> {
        return std::make_unique<RecordingNotes>(appFakes.clock, appFakes.notes, appFakes.notesMutex);
    };
    services.melodySleeper = &appFakes.clock;
    App app(argc, argv, std::move(services));
    int result = RUN_ALL_TESTS();
    // The windows go while the App still exists.
    closeAllWindows();
    return result;
}

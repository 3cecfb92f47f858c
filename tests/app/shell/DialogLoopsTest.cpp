// A dialog runs an event loop of its own, and the program goes on in it:
// a later launch hands over a path, windows close and open, a quit walks
// the windows. Here every dialog runs such a loop until the test answers
// it (the fakes' modal mode), and what the program does inside is checked:
// no dialog runs inside the hand-over socket's callback, no window is
// destroyed while a dialog or a command of its own runs, and a quit asks
// the windows that were open when it began.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <future>

#include "../WaitFor.h"
#include "../window/WindowTestSupport.h"
#include "app/documents/DocumentHandOff.h"
#include "app/run/ResultView.h"
#include "app/shell/App.h"

namespace vornic::app::testing {
namespace {

using Question = FakeDialogs::Question;

class DialogLoops : public ::testing::Test {
protected:
    void SetUp() override {
        closeAllWindows();
        fakes().dialogs->reset();
        fakes().documentDialogs->reset();
        fakes().dialogs->modal = true;
        App::instance()->endProgram = [this] { ++ended; };
    }
    void TearDown() override {
        closeAllWindows();
        App::instance()->endProgram = {};
        fakes().dialogs->reset();
        fakes().documentDialogs->reset();
    }

    static DemoWindow* newWindow(const std::string& text = {}) {
        auto* w = new DemoWindow();
        w->show();
        if (!text.empty()) type(*w, text);
        return w;
    }
    QString write(const QString& name, const std::string& bytes) {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }
    // The user's Ctrl+Q, from inside whatever loop runs, with the deferred
    // deletes that loop would do at its next turn done at once.
    static void quit() {
        MenuDispatch::instance().choose("FileQuit", 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    int ended = 0;
};

// Answers question once ready() holds, polling from inside its loop.
void answerWhen(Question& question, std::function<bool()> ready, const QString& answer) {
    auto* poll = new QTimer(question.loop);
    QObject::connect(poll, &QTimer::timeout, [&question, ready = std::move(ready), answer, poll] {
        if (!ready()) return;
        poll->stop();
        fakes().dialogs->answer(question, answer);
    });
    poll->start(1);  // the pace of the polling
}

// The running program's end of the hand-over, telling which object's
// signal activated the slot of it that runs (QObject::sender).
class ProbedHandOff : public DocumentHandOff {
public:
    using DocumentHandOff::DocumentHandOff;
    QObject* activatingSender() const { return sender(); }
};

// A later launch hands over a path that opens nothing. The message is up
// while that launch reads its answer and disconnects, and the socket goes:
// the message must not run inside the socket's callback, which would
// return into the freed socket once the message is answered. The paths
// are handed on from no socket's signal.
TEST_F(DialogLoops, AHandedOverPathIsToldAfterTheSocketsCallbackHasReturned) {
    const QString name = QString("vornic-test-%1-loops").arg(::getpid());
    ProbedHandOff running(name);
    ASSERT_TRUE(running.Listen());
    // Connected before the application: it runs first, while whatever
    // handed the paths on is still on the stack.
    std::vector<QObject*> handedOnFrom;
    QObject probe;
    QObject::connect(&running, &DocumentHandOff::DocumentsHandedOver, &probe,
                     [&] { handedOnFrom.push_back(running.activatingSender()); });
    App::instance()->openHandedOver(running);
    const QString missing = dir.filePath("nothere.vnx");
    auto launch = [&] {
        return std::async(std::launch::async, [name, missing] {
            return DocumentHandOff(name).HandToRunningProgram({missing});
        });
    };
    std::future<bool> later = launch();
    FakeDialogs& dialogs = *fakes().dialogs;
    dialogs.whenAsked = [&](Question& q) {
        // Answered once the launch has its answer and its socket is gone.
        answerWhen(q, [&] {
            return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                   running.findChildren<QLocalSocket*>().isEmpty();
        }, "OK");
    };
    ASSERT_TRUE(waitFor([&] { return dialogs.failures.size() == 1 && dialogs.open.empty(); }));
    EXPECT_TRUE(later.get());
    EXPECT_EQ(dialogs.failures[0], "File not opened " + missing + " (no such file)");
    EXPECT_EQ(handedOnFrom, std::vector<QObject*>{nullptr}) << "handed on inside the socket's callback";
    spin();

    // The program goes on taking hand-overs.
    later = launch();
    ASSERT_TRUE(waitFor([&] { return dialogs.failures.size() == 2 && dialogs.open.empty(); }));
    EXPECT_TRUE(later.get());
}

}  // namespace
}  // namespace vornic::app::testing

// The application under test: one App for the whole test program, built
// with recording fakes for the dialogs, the alert sound and the note
// player, and a virtual clock for the melody pauses. Offscreen Qt.
#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../../base/HangCeiling.h"
#include "app/services/AppServices.h"
#include "app/services/Melody.h"
#include "app/services/Services.h"

// Texts in a failed expectation show as text, not as UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vornic::app::testing {

// The dialogs answer from their fields at once; with modal set, each
// question instead runs an event loop of its own, as a modal dialog does,
// until the test answers it (from whenAsked, which runs inside that loop).
class FakeDialogs final : public Dialogs {
public:
    // A question up in its own loop.
    struct Question {
        QString kind;  // "saveChanges", "saveFile", "replaceFile" or "failure"
        QPointer<QWidget> window;
        bool onWindow = false;  // shown on a window (window may since have gone)
        QString text;           // a failure's text, a save dialog's suggested name, a replaced path
        std::optional<QString> answer;
        QEventLoop* loop = nullptr;
    };

    // Records the text the dialog tells.
    bool lastResort(const QString& message, const QStringList& callStack) override {
        lastResortTexts.push_back(LastResortExplanation(message, callStack));
        return quitOnLastResort;
    }
    QString saveChanges(QWidget* window) override {
        ++sheetShown;
        if (modal) return ask("saveChanges", window, {}).value_or("Cancel");
        if (!sheetAnswers.empty()) {
            sheetAnswer = sheetAnswers.front();
            sheetAnswers.pop_front();
        }
        return sheetAnswer;
    }
    void closeSaveChanges() override {
        ++sheetClosed;
        sheetAnswer.clear();
    }
    std::optional<QString> saveFile(QWidget* window, const QString& typeName, const QString& extension,
                                    const QString& suggestedName) override {
        saveDialogs.push_back(typeName + "|" + extension + "|" + suggestedName);
        if (modal) {
            const std::optional<QString> given = ask("saveFile", window, suggestedName);
            return given && !given->isEmpty() ? given : std::nullopt;
        }
        if (saveAnswers.empty()) return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    // Records the path asked about; answers from the queue, Yes when empty.
    bool replaceFile(QWidget* window, const QString& path) override {
        replaceQuestions.push_back(path);
        if (modal) return ask("replaceFile", window, path) == "Yes";
        if (replaceAnswers.empty()) return true;
        const bool answer = replaceAnswers.front();
        replaceAnswers.pop_front();
        return answer;
    }
    void failure(QWidget* window, const QString& text) override {
        failures.push_back(text);
        if (modal) ask("failure", window, text);
    }

    // Ends an open question with answer (for a save dialog, an empty
    // answer is Cancel; for the replace question, "Yes" or else No).
    void answer(Question& question, const QString& given) {
        question.answer = given;
        question.loop->quit();
    }

    void reset() { *this = FakeDialogs(); }

    bool quitOnLastResort = false;
    std::vector<QString> lastResortTexts;
    std::deque<QString> sheetAnswers;
    QString sheetAnswer;
    int sheetShown = 0;
    int sheetClosed = 0;
    std::deque<std::optional<QString>> saveAnswers;
    std::vector<QString> saveDialogs;
    std::deque<bool> replaceAnswers;
    std::vector<QString> replaceQuestions;
    std::vector<QString> failures;

    bool modal = false;
    // Called inside each question's loop, once it runs.
    std::function<void(Question&)> whenAsked;
    // The questions up, innermost last.
    std::vector<Question*> open;
    // Questions whose window was destroyed while they were up: a dialog
    // parented to its window would have been destroyed under its loop.
    int windowGoneWhileAsked = 0;

private:
    std::optional<QString> ask(const QString& kind, QWidget* window, const QString& text) {
        Question question{kind, window, window != nullptr, text, std::nullopt, nullptr};
        QEventLoop loop;
        question.loop = &loop;
        open.push_back(&question);
        QTimer::singleShot(0, &loop, [this, &question] {
            if (whenAsked) whenAsked(question);
        });
        // Only a question that would never be answered ends here: the test fails.
        QTimer::singleShot(testsupport::kHangCeilingMs, &loop, [&question] {
            ADD_FAILURE() << question.kind.toStdString() << " was never answered";
            question.loop->quit();
        });
        loop.exec();
        std::erase(open, &question);
        if (question.onWindow && !question.window) ++windowGoneWhileAsked;
        return question.answer;
    }
};


class FakeAlert final : public AlertSound {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

// The document dialogs and the browser: each dialog answers from its queue
// (cancelled when empty); every opened address is kept.
class FakeDocumentDialogs final : public DocumentDialogs {
public:
    std::optional<QString> OpenFile(const QString& typeName, const QString& extensions) override {
        openDialogs.push_back(typeName + "|" + extensions);
        if (openAnswers.empty()) return std::nullopt;
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    // A confirmed page setup applies pageLayout to the printer.
    bool PageSetup(QPrinter& printer) override {
        ++pageSetups;
        runWhileUp();
        if (!pageSetupAnswer) return false;
        printer.setPageLayout(*pageSetupAnswer);
        return true;
    }
    // A confirmed print dialog prints to the PDF file printAnswer names.
    bool Print(QPrinter& printer) override {
        ++printDialogs;
        printedLayout = printer.pageLayout();
        runWhileUp();
        if (printAnswer.isEmpty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printAnswer);
        return true;
    }
    void reset() { *this = FakeDocumentDialogs(); }

    std::vector<QString> openDialogs;
    std::deque<std::optional<QString>> openAnswers;
    // When set, each dialog runs an event loop of its own, as a modal
    // dialog does: whileUp runs at its first turn, and the dialog is
    // answered at the next.
    std::function<void()> whileUp;
    int pageSetups = 0;
    std::optional<QPageLayout> pageSetupAnswer;
    int printDialogs = 0;
    QString printAnswer;
    QPageLayout printedLayout;

private:
    void runWhileUp() {
        if (!whileUp) return;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            whileUp();
            QTimer::singleShot(0, &loop, [&] { loop.quit(); });
        });
        loop.exec();
    }
};

class FakeUrlOpener final : public UrlOpener {
public:
    void Open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

// A clock that only moves when a melody pauses.
class VirtualClock final : public Sleeper {
public:
    void sleepMs(int ms) override {
        std::lock_guard lock(mutex);
        now += ms;
    }
    int64_t time() {
        std::lock_guard lock(mutex);
        return now;
    }
    std::mutex mutex;
    int64_t now = 0;
};

// Every note event with the virtual time it happened at.
struct NoteEvent {
    int64_t time;
    int note;
    int velocity;
    bool operator==(const NoteEvent&) const = default;
};

class RecordingNotes final : public NotePlayer {
public:
    RecordingNotes(VirtualClock& clock, std::vector<NoteEvent>& out, std::mutex& mutex)
        : clock_(clock), out_(out), mutex_(mutex) {}
    void setInstrument(int instrument) override { lastInstrument = instrument; }
    void play(int note, int velocity) override {
        std::lock_guard lock(mutex_);
        out_.push_back({clock_.time(), note, velocity});
    }
    int lastInstrument = 0;

private:
    VirtualClock& clock_;
    std::vector<NoteEvent>& out_;
    std::mutex& mutex_;
};

// The fakes the test program's App was built with.
struct AppFakes {
    FakeDialogs* dialogs;
    FakeAlert* alert;
    FakeDocumentDialogs* documentDialogs;
    FakeUrlOpener* urlOpener;
    VirtualClock clock;
    std::mutex notesMutex;
    std::vector<NoteEvent> notes;

    std::vector<NoteEvent> takeNotes() {
        std::lock_guard lock(notesMutex);
        return std::exchange(notes, {});
    }
};
AppFakes& fakes();

// Closes every window without questions and lets deferred deletes run.
void closeAllWindows();
// Handles what is pending (posted events, due timers, deferred deletes)
// and returns; it waits for nothing (tests/app/WaitFor.h waits for a
// condition).
void spin();

}  // namespace vornic::app::testing

// The real print dialog, answered from inside its own loop as a user
// answers it: the output file's name typed into its field, then Print. A
// name where there is something other than a plain file (a FIFO, a link to
// one, a device, a folder) is refused with why before anything opens it, and
// the dialog stays up for another name; a plain file prints as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../../base/HangCeiling.h"
#include "app/documents/DocumentSeams.h"

namespace vornic::app {
namespace {

// What the kernel says a thread waits in: "wait_for_partner" while it opens
// a FIFO that no one opens from the other side.
std::string waitChannelOf(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/wchan");
    return {std::istreambuf_iterator<char>(in), {}};
}

// Ends the test program with a failure should the main thread block
// opening a FIFO, or should the test not end within the ceiling: a blocked
// main thread never comes back, so no assertion on it could ever fail.
// Nothing here opens the FIFO's other end.
class MainThreadWatch {
public:
    MainThreadWatch() : main_(::gettid()) {
        watcher_ = std::thread([this] {
            const bool blocked =
                testsupport::pollUntil([this] { return ended_.load() || waitChannelOf(main_) == "wait_for_partner"; });
            if (ended_.load()) return;
            std::fprintf(stderr, "%s\n",
                         blocked ? "The main thread is blocked opening a FIFO."
                                 : "The main thread did not come back within the ceiling.");
            std::_Exit(1);
        });
    }
    ~MainThreadWatch() {
        ended_.store(true);
        watcher_.join();
    }
    MainThreadWatch(const MainThreadWatch&) = delete;
    MainThreadWatch& operator=(const MainThreadWatch&) = delete;

private:
    const pid_t main_;
    std::atomic<bool> ended_{false};
    std::thread watcher_;
};

// Answers the print dialog and the messages over it as they come up, from
// inside their own loops, one step each as a user would: the print dialog
// is given a file to print to (chosen in its printer list, typed into its
// file field, then its Print button) or is cancelled (an empty name); a
// message box is answered by a button. What each showed is kept: "print
// dialog" or the message's text. A dialog beyond the steps is cancelled.
// With VORNIC_DIALOG_IMAGES=<folder> the screen is also saved there as
// each shows, for a person to look at (under Xvfb).
class PrintDialogAnswers : public QObject {
public:
    struct Step {
        QString printTo;                                             // the print dialog: this file; empty: Cancel
        QMessageBox::StandardButton button = QMessageBox::NoButton;  // a message box: this button
    };
    explicit PrintDialogAnswers(std::deque<Step> steps) : steps_(std::move(steps)) { poll(); }
    std::vector<QString> seen;

private:
    void poll() {
        // A fresh timer each time: a message over the dialog runs its own
        // loop inside an answer, and the next answer must come from there.
        QTimer::singleShot(10, this, [this] { poll(); });
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == answered_) return;
        answered_ = modal;
        picture(modal);
        const Step step = steps_.empty() ? Step{} : steps_.front();
        if (!steps_.empty()) steps_.pop_front();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->text());
            if (QAbstractButton* button = box->button(step.button)) {
                button->click();
            } else {
                box->reject();
            }
            return;
        }
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        if (!dialog) {
            seen.push_back("another dialog");
            modal->close();
            return;
        }
        seen.push_back("print dialog");
        auto* printers = dialog->findChild<QComboBox*>("printers");
        auto* field = dialog->findChild<QLineEdit*>("filename");
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (step.printTo.isEmpty() || !printers || !field || !buttons) {
            if (!printers || !field || !buttons) seen.push_back("no printer list, file field or buttons");
            dialog->reject();
            return;
        }
        const int toFile = printers->findText(QPrintDialog::tr("Print to File (PDF)"));
        if (toFile >= 0) printers->setCurrentIndex(toFile);
        field->setText(step.printTo);
        picture(dialog);
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) != QDialogButtonBox::AcceptRole) continue;
            // A dialog that stays up after it is shown again: answer it anew.
            answered_ = nullptr;
            button->click();
            return;
        }
        seen.push_back("no Print button");
        dialog->reject();
    }

    // The screen once shown is drawn, when pictures are asked for.
    static void picture(QWidget* shown) {
        static int pictures = 0;
        const QString folder = qEnvironmentVariable("VORNIC_DIALOG_IMAGES");
        if (folder.isEmpty() || !QGuiApplication::primaryScreen()) return;
        QWindow* window = shown->window()->windowHandle();
        testsupport::pollUntil([&] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !window || window->isExposed();
        });
        shown->window()->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(folder).filePath(QString("print-dialog-%1.png").arg(++pictures)));
    }

    std::deque<Step> steps_;
    QPointer<QWidget> answered_;
};

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A FIFO (whose other end no one ever opens), a link to it, a device and a
// folder: each refused when Print is pressed, why told over the dialog,
// which stays up (and is then cancelled); the thing stays as it was.
TEST(PrintDialog, ATargetThatIsNoPlainFileIsRefusedUnopenedAndTheDialogStays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("link.pdf")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.pdf"));
    struct Case {
        QString path;
        const char* why;
    };
    const Case cases[] = {
        {fifo, "not a plain file"},
        {dir.filePath("link.pdf"), "not a plain file"},
        {"/dev/null", "not a plain file"},
        {dir.filePath("folder.pdf"), "a folder"},
    };
    const QStringList before = namesIn(dir.path());
    QtDocumentDialogs dialogs;
    const MainThreadWatch watch;
    for (const Case& c : cases) {
        QPrinter printer(QPrinter::HighResolution);
        const PrintDialogAnswers answers({{c.path}, {{}, QMessageBox::Ok}, {}});
        EXPECT_FALSE(dialogs.Print(printer)) << c.path.toStdString();
        EXPECT_EQ(answers.seen, (std::vector<QString>{"print dialog", "File not printed " + c.path + " (" + c.why + ")",
                                                      "print dialog"}))
            << c.path.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(namesIn(dir.path()), before);
}

// A plain file still takes Qt's own road: a new name prints with no
// question (and nothing is made yet), an existing file is asked about, and
// Yes prints over it (and nothing is written yet).
TEST(PrintDialog, APlainFileIsPrintedToAsBefore) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString old = dir.filePath("old.pdf");
    {
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the old file");
    }
    QtDocumentDialogs dialogs;
    const MainThreadWatch watch;
    {
        QPrinter printer(QPrinter::HighResolution);
        const PrintDialogAnswers answers({{dir.filePath("new.pdf")}});
        EXPECT_TRUE(dialogs.Print(printer));
        EXPECT_EQ(answers.seen, std::vector<QString>{"print dialog"});
        EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
        EXPECT_EQ(printer.outputFileName(), dir.filePath("new.pdf"));
        EXPECT_EQ(namesIn(dir.path()), QStringList{"old.pdf"});
    }
    {
        QPrinter printer(QPrinter::HighResolution);
        const PrintDialogAnswers answers({{old}, {{}, QMessageBox::Yes}});
        EXPECT_TRUE(dialogs.Print(printer));
        ASSERT_EQ(answers.seen.size(), 2u);
        EXPECT_TRUE(answers.seen[1].startsWith(QPrintDialog::tr("%1 already exists.").arg(old)))
            << answers.seen[1].toStdString();
        EXPECT_EQ(printer.outputFileName(), old);
        QFile file(old);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "the old file");
    }
}

}  // namespace
}  // namespace vornic::app

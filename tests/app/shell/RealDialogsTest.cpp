// The real Save Changes sheet, the real last-resort dialog and the real
// dialogs of a save, pressed the way a user answers them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "../../base/PlainUser.h"
#include "../services/AppTestSupport.h"
#include "../window/WindowTestSupport.h"
#include "app/services/SaveChanges.h"
#include "app/shell/App.h"
#include "app/window/DemoWindow.h"

namespace vornic::app::testing {
namespace {

// Presses key in the modal dialog once it shows.
void pressWhenShown(Qt::Key key) {
    QTimer::singleShot(50, [key] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) modal = QApplication::activeWindow();
        ASSERT_NE(modal, nullptr);
        QTest::keyClick(modal, key);
    });
}

TEST(SaveChangesSheet, ReturnSavesEscapeCancelsAndTheAnswerPersists) {
    auto* window = new DemoWindow();
    window->show();
    spin();
    Services real = Services::real();
    SaveChanges* sheet = SaveChanges::instance();
    EXPECT_EQ(sheet->ButtonPressed, "");
    EXPECT_EQ(sheet->size(), QSize(395, 141));
    EXPECT_EQ(sheet->Caution->geometry(), QRect(13, 13, 46, 46));
    EXPECT_EQ(sheet->StaticText1->text(), "Save Changes before closing?");
    pressWhenShown(Qt::Key_Escape);
    EXPECT_EQ(real.dialogs->saveChanges(window), "Cancel");
    EXPECT_EQ(SaveChanges::instance(), sheet);  // hidden, kept
    EXPECT_EQ(sheet->ButtonPressed, "Cancel");
    pressWhenShown(Qt::Key_Return);
    EXPECT_EQ(real.dialogs->saveChanges(window), "Save");
    QTimer::singleShot(50, [] { SaveChanges::instance()->NoSave->click(); });
    EXPECT_EQ(real.dialogs->saveChanges(window), "NoSave");
    real.dialogs->closeSaveChanges();
    EXPECT_EQ(SaveChanges::instance()->ButtonPressed, "");  // a fresh sheet
    closeAllWindows();
}

TEST(LastResortDialog, ReturnQuitsEscapeContinues) {
    Services real = Services::real();
    pressWhenShown(Qt::Key_Return);
    EXPECT_TRUE(real.dialogs->lastResort("boom", {}));
    pressWhenShown(Qt::Key_Escape);
    EXPECT_FALSE(real.dialogs->lastResort("boom", {}));
}

// The application's dialogs are the real ones while this lives.
class RealDialogsInApp {
public:
    RealDialogsInApp() : real_(Services::real()) { std::swap(App::instance()->services().dialogs, real_.dialogs); }
    ~RealDialogsInApp() { std::swap(App::instance()->services().dialogs, real_.dialogs); }
    RealDialogsInApp(const RealDialogsInApp&) = delete;
    RealDialogsInApp& operator=(const RealDialogsInApp&) = delete;

private:
    Services real_;
};

// Answers the modal dialogs as they come up, one step each, as a user
// would: a save dialog is given a path (or cancelled), a message box a
// button. What each showed is kept: "save dialog NAME" (the name it
// offers) or the message's text. A dialog beyond the steps is cancelled,
// so a road that asks more than expected ends all the same.
class DialogAnswers : public QObject {
public:
    struct Step {
        QString path;  // a save dialog: this file; empty: Cancel
        QMessageBox::StandardButton button = QMessageBox::NoButton;  // a message box: this button
    };
    explicit DialogAnswers(std::deque<Step> steps) : steps_(std::move(steps)) { poll(); }
    std::vector<QString> seen;

private:
    void poll() {
        // A fresh timer each time: a dialog's own question runs its loop
        // inside our answer, and the next answer must come from there.
        QTimer::singleShot(10, this, [this] { poll(); });
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (modal == answered_) {
            // It did not take the answer: end its road.
            seen.push_back("ignored");
            modal->close();
            return;
        }
        answered_ = modal;
        const Step step = steps_.empty() ? Step{} : steps_.front();
        if (!steps_.empty()) steps_.pop_front();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            seen.push_back("save dialog " + QFileInfo(dialog->selectedFiles().value(0)).fileName());
            auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (step.path.isEmpty() || !nameBox) {
                if (!nameBox) seen.push_back("no file name box");
                dialog->reject();
            } else {
                // Typed into its file name box (selectFile leaves a box
                // that has the focus alone), then Save.
                nameBox->setText(step.path);
                static_cast<QDialog*>(dialog)->accept();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->text());
            if (QAbstractButton* button = box->button(step.button)) {
                button->click();
            } else {
                box->reject();
            }
        } else {
            seen.push_back("another dialog");
            modal->close();
        }
    }

    std::deque<Step> steps_;
    QPointer<QWidget> answered_;
};

std::string readAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A save onto the file of another window is refused before the user is
// asked whether to replace it; a save onto a free file that exists asks,
// and No goes back to the save dialog, where Cancel writes nothing.
TEST(SaveDialogs, TheRefusalComesBeforeTheReplaceQuestion) {
    closeAllWindows();
    QTemporaryDir dir;
    const QString held = dir.filePath("held.vnx");
    const QString free = dir.filePath("free.vnx");
    std::ofstream(held.toStdString()) << "held";
    std::ofstream(free.toStdString()) << "free";
    App::instance()->Event_OpenDocument(held);
    auto* writer = new DemoWindow();
    writer->show();
    spin();
    type(*writer, "mine");
    RealDialogsInApp realDialogs;
    const QString refusal = "File not saved held.vnx (it is open in the window \"held.vnx\"; close that window first)";
    const QString question = "free.vnx already exists.\nDo you want to replace it?";
    struct Road {
        const char* name;
        std::function<void()> write;
        QString offered;  // what its save dialog shows first
    };
    const Road roads[] = {
        {"Save As", [&] { writer->_FileSaveAs_Action(); }, "save dialog Untitled1.vnx"},
        {"Save Wikitext", [&] { writer->_FileSaveWikitext_Action(); }, "save dialog Untitled1.txt"},
    };
    for (const Road& road : roads) {
        {
            DialogAnswers answers({{held}, {{}, QMessageBox::Ok}});
            road.write();
            EXPECT_EQ(answers.seen, (std::vector<QString>{road.offered, refusal})) << road.name;
        }
        spin();
        EXPECT_EQ(readAll(held), "held") << road.name;
        {
            DialogAnswers answers({{free}, {{}, QMessageBox::No}, {}});
            road.write();
            EXPECT_EQ(answers.seen, (std::vector<QString>{road.offered, question, "save dialog free.vnx"})) << road.name;
        }
        spin();
        EXPECT_EQ(readAll(free), "free") << road.name;
    }
    EXPECT_FALSE(writer->file.has_value());
    // Yes replaces.
    DialogAnswers answers({{free}, {{}, QMessageBox::Yes}});
    writer->_FileSaveAs_Action();
    EXPECT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(readAll(free), "mine");
    EXPECT_EQ(writer->file, std::filesystem::path(free.toStdString()));
    closeAllWindows();
}

// Save As onto a read-only file, as a user who is not root: the real save
// dialog, then the message of a failed save, and no question whether to
// replace it; the command ends there.
TEST(SaveDialogs, AFileTheUserMayNotWriteIsRefusedWithoutTheQuestion) {
    closeAllWindows();
    const vornic::test::PlainUser user = vornic::test::FindPlainUser();
    QTemporaryDir dir;
    user.own(dir.path().toStdString());
    const QString readOnly = dir.filePath("ro.vnx");
    std::ofstream(readOnly.toStdString()) << "old";
    user.own(readOnly.toStdString());
    ::chmod(readOnly.toLocal8Bit().constData(), 0444);
    auto* writer = new DemoWindow();
    writer->show();
    spin();
    type(*writer, "mine");
    RealDialogsInApp realDialogs;
    {
        vornic::test::AsPlainUser as(user);
        if (!as.ok()) GTEST_SKIP() << "this system refuses root the ids of a plain user";
        DialogAnswers answers({{readOnly}, {{}, QMessageBox::Ok}});
        writer->_FileSaveAs_Action();
        EXPECT_EQ(answers.seen,
                  (std::vector<QString>{"save dialog Untitled1.vnx", "File not saved ro.vnx (Permission denied)"}));
    }
    spin();
    EXPECT_EQ(readAll(readOnly), "old");
    EXPECT_FALSE(writer->file.has_value());
    closeAllWindows();
}

}  // namespace
}  // namespace vornic::app::testing

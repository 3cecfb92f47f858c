// The real Save Changes sheet and the real last-resort dialog, pressed by
// keys the way a user answers them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../services/AppTestSupport.h"
#include "app/services/SaveChanges.h"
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

}  // namespace
}  // namespace vornic::app::testing

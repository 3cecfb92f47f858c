// SaveChanges: the sheet that asks "Save Changes before closing?" with
// "Don't Save", "Cancel" and "Save". One instance serves every window, one
// window at a time; a press records the button's name in ButtonPressed and
// hides the sheet, and only a press of the showing that asked answers it.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace vornic::app {

class SaveChanges final : public QDialog {
public:
    // The single instance, made on first use: one sheet for the process,
    // which keeps its last press in ButtonPressed; showOn answers only with
    // a press of its own showing.
    static SaveChanges* instance();
    // Closes the instance; the next use of instance() makes a fresh one.
    // Nothing while the sheet is up.
    static void closeInstance();

    // Shows the sheet modally on window and returns the button pressed once
    // it hid the sheet. While the sheet is up (for any window), a second
    // call shows nothing and answers "Cancel".
    QString showOn(QWidget* window);

    QString ButtonPressed;

    QLabel* StaticText1;
    QPushButton* NoSave;
    QPushButton* Cancel;
    QPushButton* Save;
    QLabel* Caution;

protected:
    // Escape presses "Cancel"; the sheet cannot be closed otherwise.
    void reject() override;

private:
    SaveChanges();
    void pressed(QPushButton* button);

    bool showing_ = false;
};

}  // namespace vornic::app

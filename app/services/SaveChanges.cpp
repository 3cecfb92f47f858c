// The Save Changes sheet: a window-modal dialog laid out to the pixel.
#include "app/services/SaveChanges.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "editor/support/CallbackGuard.h"

namespace vornic::app {
namespace {

QPointer<SaveChanges>& slot() {
    static QPointer<SaveChanges> sheet;
    return sheet;
}

}  // namespace

SaveChanges* SaveChanges::instance() {
    if (!slot()) slot() = new SaveChanges();
    return slot();
}

void SaveChanges::closeInstance() {
    // Never under a showing: its exec is on the stack.
    if (slot() && !slot()->showing_) {
        slot()->hide();
        delete slot().data();
    }
}

SaveChanges::SaveChanges() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setFixedSize(395, 141);
    setWindowTitle(QString());
    StaticText1 = new QLabel("Save Changes before closing?", this);
    StaticText1->setGeometry(72, 13, 303, 53);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    NoSave = new QPushButton("Don't Save", this);
    NoSave->setObjectName("NoSave");
    NoSave->setGeometry(8, 114, 140, 20);
    NoSave->setAutoDefault(false);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setGeometry(172, 114, 100, 20);
    Cancel->setAutoDefault(false);
    Save = new QPushButton("Save", this);
    Save->setObjectName("Save");
    Save->setGeometry(280, 114, 100, 20);
    Save->setDefault(true);
    Caution = new QLabel(this);
    Caution->setGeometry(13, 13, 46, 46);
    Caution->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Caution->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    for (QPushButton* b : {NoSave, Cancel, Save}) {
        connect(b, &QPushButton::clicked, this, editor::guarded([this, b] { pressed(b); }));
    }
    Save->setFocus();
}

void SaveChanges::pressed(QPushButton* button) {
    ButtonPressed = button->objectName();
    done(QDialog::Accepted);
}

void SaveChanges::reject() { pressed(Cancel); }

QString SaveChanges::showOn(QWidget* window) {
    // One sheet for the program, answering for one window at a time: while
    // it is up, it is not moved to another window (which would end its
    // loop), and a second question is refused as "Cancel" (which keeps
    // that window open).
    if (showing_) return "Cancel";
    setParent(window, windowFlags());
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    Save->setDefault(true);
    Save->setFocus();
    showing_ = true;
    const QPointer<SaveChanges> self(this);
    const int result = exec();
    if (!self) return "Cancel";  // went with its window
    showing_ = false;
    // Only a press of this showing answers it; a showing ended otherwise
    // keeps the window open.
    return result == QDialog::Accepted ? ButtonPressed : QString("Cancel");
}

}  // namespace vornic::app

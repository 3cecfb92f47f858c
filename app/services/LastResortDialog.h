// LastResortDialog: the last-resort dialog "Oops??" for an error that no
// code caught: its message, the request to send it to the developer, and
// where it was raised (the call stack) in a scrolling area, then "Quit"
// (the default: Return) and "Continue" (Escape). However long the stack or
// the message, the dialog stays within the available area of the screen it
// shows on (the active window's, else the one under the cursor), so both
// buttons stay in reach. No title, no icon, application-modal.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QScreen;
class QTextEdit;

namespace vornic::app {

class LastResortDialog final : public QDialog {
public:
    LastResortDialog(const QString& message, const QStringList& callStack);

    // Shown, the dialog is first fitted to the screen it is to show on and
    // placed there: a dialog without a parent has no screen of its own
    // until then (it would be the primary one), and Qt would put it on the
    // one under the cursor, whatever size it was made for.
    void setVisible(bool visible) override;

private:
    // Sizes the dialog and its two text areas to their text, within what
    // the screen leaves, and centres it on the screen.
    void fitToScreen(QScreen& screen);

    QTextEdit* explanation_;
    QPlainTextEdit* callStack_;
    QPushButton* quit_;
    QPushButton* continue_;
};

}  // namespace vornic::app

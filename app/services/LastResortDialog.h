// LastResortDialog: the last-resort dialog "Oops??" for an error that no
// code caught: its message, the request to send it to the developer, and
// where it was raised (the call stack) in a scrolling area, then "Quit"
// (the default: Return) and "Continue" (Escape). However long the stack or
// the message, the dialog stays within the screen's available area, so
// both buttons stay in reach. No title, no icon, application-modal.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QTextEdit;
class QPushButton;

namespace vornic::app {

class LastResortDialog final : public QDialog {
public:
    LastResortDialog(const QString& message, const QStringList& callStack);

private:
    // Sizes the dialog and its two text areas to their text, within what
    // the screen leaves.
    void fitToScreen();

    QTextEdit* explanation_;
    QPlainTextEdit* callStack_;
    QPushButton* quit_;
    QPushButton* continue_;
};

}  // namespace vornic::app

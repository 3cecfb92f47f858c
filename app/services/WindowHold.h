// WindowHold: keeps a window from being destroyed while a dialog or a
// command of its own runs. A dialog's event loop delivers deferred deletes,
// so a window closed meanwhile (it deletes itself on close) would go under
// the frames of the code that showed the dialog, and with it the dialog it
// parents, which lives on that code's stack. While a window is held, its
// deferred delete waits; it is carried out once the last hold is released.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/services/Services.h"

namespace vornic::app {

class WindowHold {
public:
    // Holds widget's window; nullptr holds nothing.
    explicit WindowHold(QWidget* widget);
    ~WindowHold();
    WindowHold(const WindowHold&) = delete;
    WindowHold& operator=(const WindowHold&) = delete;

private:
    QPointer<QObject> keeper_;
};

// The dialogs as the windows reach them: each dialog shown on a window
// holds that window (WindowHold) until it returns. Forwards to the dialogs
// dialogs() gives at the time of the call.
class HoldingDialogs final : public Dialogs {
public:
    explicit HoldingDialogs(std::function<Dialogs&()> dialogs) : dialogs_(std::move(dialogs)) {}

    bool lastResort(const QString& message, const QStringList& callStack) override;
    QString saveChanges(QWidget* window) override;
    void closeSaveChanges() override;
    std::optional<QString> saveFile(QWidget* window, const QString& typeName, const QString& extension,
                                    const QString& suggestedName) override;
    bool replaceFile(QWidget* window, const QString& path) override;
    void failure(QWidget* window, const QString& text) override;

private:
    std::function<Dialogs&()> dialogs_;
};

}  // namespace vornic::app

// WindowHold: a keeper object, child of the held window, filters the
// window's deferred delete while any hold is on.
#include "app/services/WindowHold.h"

#include <QCoreApplication>
#include <QEvent>

namespace vornic::app {
namespace {

class Keeper final : public QObject {
public:
    explicit Keeper(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

    // The keeper of window, made on its first hold.
    static Keeper* of(QWidget* window) {
        for (QObject* child : window->children())
            if (auto* keeper = dynamic_cast<Keeper*>(child)) return keeper;
        return new Keeper(window);
    }

    void hold() { ++holds_; }
    void release() {
        if (--holds_ > 0 || !deletePending_) return;
        deletePending_ = false;
        // Posted from the frame that released the last hold: the window goes
        // when control is back in the event loop, as a close asked.
        window_->deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::DeferredDelete || holds_ == 0) return false;
        deletePending_ = true;
        return true;
    }

private:
    QWidget* window_;
    int holds_ = 0;
    bool deletePending_ = false;
};

}  // namespace

WindowHold::WindowHold(QWidget* widget) {
    if (!widget) return;
    Keeper* keeper = Keeper::of(widget->window());
    keeper->hold();
    keeper_ = keeper;
}

WindowHold::~WindowHold() {
    // A window deleted outright (not deferred) took its keeper along.
    if (auto* keeper = static_cast<Keeper*>(keeper_.data())) keeper->release();
}

bool HoldingDialogs::lastResort(const QString& message, const QStringList& callStack) {
    return dialogs_().lastResort(message, callStack);
}

QString HoldingDialogs::saveChanges(QWidget* window) {
    WindowHold hold(window);
    return dialogs_().saveChanges(window);
}

void HoldingDialogs::closeSaveChanges() { dialogs_().closeSaveChanges(); }

std::optional<QString> HoldingDialogs::saveFile(QWidget* window, const QString& typeName, const QString& extension,
                                                const QString& suggestedName) {
    WindowHold hold(window);
    return dialogs_().saveFile(window, typeName, extension, suggestedName);
}

bool HoldingDialogs::replaceFile(QWidget* window, const QString& path) {
    WindowHold hold(window);
    return dialogs_().replaceFile(window, path);
}

void HoldingDialogs::failure(QWidget* window, const QString& text) {
    WindowHold hold(window);
    dialogs_().failure(window, text);
}

}  // namespace vornic::app

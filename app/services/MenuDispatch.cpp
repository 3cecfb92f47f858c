// The menu dispatch chain, the enabling pass and the window list.
#include "app/services/MenuDispatch.h"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <system_error>
#include <utility>

#include "app/services/CommandWindow.h"
#include "app/services/MenuBar1.h"
#include "app/services/WindowHold.h"
#include "app/services/WindowNames.h"
#include "base/AtomicFile.h"
#include "editor/support/CallbackGuard.h"

namespace vornic::app {
namespace {

namespace fs = std::filesystem;

// Where a write to path lands: the links of its last part followed (a
// link into nothing leads to the file it would create), then the folders'
// links, "." and ".." resolved as far as the folders exist.
fs::path placeOf(const fs::path& path) {
    const fs::path followed(FollowLinks(fs::absolute(path).string()));
    std::error_code error;
    const fs::path place = fs::weakly_canonical(followed, error);
    return error ? followed.lexically_normal() : place;
}

// Whether a and b are one file: where both are there, by the system's
// account (any path to it, a hard link too); where either is not, where a
// write to each would land.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error) && !error;
    return placeOf(a) == placeOf(b);
}

// The one dispatch, owned by the application: its end deletes it (see
// resetForTests). A plain pointer, so that the process's end (the toolkit's
// exit() when its display goes) never deletes its timer and its watch after
// the toolkit's own state.
MenuDispatch*& slot() {
    static MenuDispatch* dispatch = nullptr;
    return dispatch;
}

}  // namespace

CommandWindow::~CommandWindow() {
    if (slot()) slot()->removeWindow(this);
}

void CommandWindow::joinWindowList() { MenuDispatch::instance().addWindow(this); }

void CommandWindow::setDistinction(const QString& distinction) {
    if (distinction == distinction_) return;
    distinction_ = distinction;
    distinctionChanged();
}

MenuDispatch& MenuDispatch::instance() {
    MenuDispatch*& d = slot();
    if (!d) d = new MenuDispatch();
    return *d;
}

void MenuDispatch::resetForTests() {
    if (slot() && slot()->refreshTimer_) delete slot()->refreshTimer_;
    if (slot() && slot()->focusWatch_) delete slot()->focusWatch_;
    delete std::exchange(slot(), nullptr);
}

void MenuDispatch::registerControl(QWidget* control, MenuHandlers* handlers, std::function<void()> enabler) {
    std::erase_if(controls_, [control](const Control& c) { return c.widget == control || c.widget.isNull(); });
    controls_.push_back({control, handlers, std::move(enabler)});
    watchFocus();
}

void MenuDispatch::watchFocus() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (focusWatch_ || !app) return;
    focusWatch_ = new QObject();
    QObject::connect(app, &QApplication::focusChanged, focusWatch_, editor::guarded([this](QWidget* old, QWidget* now) {
                         if (qobject_cast<QMenuBar*>(now) && old && !qobject_cast<QMenuBar*>(old)) behindMenuBar_ = old;
                     }));
}

void MenuDispatch::addWindow(CommandWindow* window) {
    std::erase(windows_, window);
    windows_.insert(windows_.begin(), window);
    namesChanged();
}

void MenuDispatch::removeWindow(CommandWindow* window) {
    std::erase(windows_, window);
    namesChanged();
}

void MenuDispatch::namesChanged() {
    // At once, not with the next enabling pass: a title read right after
    // a window opened, closed or was saved under a new name is up to date.
    std::vector<NamedWindow> named;
    named.reserve(windows_.size());
    for (CommandWindow* w : windows_) named.push_back({w->Title(), w->DocumentFile()});
    const std::vector<QString> distinctions = WindowDistinctions(named);
    for (size_t i = 0; i < windows_.size(); ++i) windows_[i]->setDistinction(distinctions[i]);
    requestRefresh();
}

CommandWindow* MenuDispatch::windowHolding(const std::filesystem::path& file, const CommandWindow* except) const {
    for (CommandWindow* w : windows_) {
        if (w == except) continue;
        const std::optional<std::filesystem::path> held = w->DocumentFile();
        if (held && sameFile(*held, file)) return w;
    }
    return nullptr;
}

void MenuDispatch::bringToFront(QWidget* widget) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [widget](CommandWindow* w) { return w->widget() == widget; });
    if (it == windows_.end() || it == windows_.begin()) return;
    CommandWindow* w = *it;
    windows_.erase(it);
    windows_.insert(windows_.begin(), w);
    requestRefresh();
}

CommandWindow* MenuDispatch::window(int i) const {
    return i >= 0 && i < windowCount() ? windows_[static_cast<size_t>(i)] : nullptr;
}

QString MenuDispatch::titleOf(CommandWindow* window) { return window ? window->Title() : QString(); }

QString MenuDispatch::nameOf(CommandWindow* window) {
    return window ? DistinguishedName(window->Title(), window->Distinction()) : QString();
}

const MenuDispatch::Control* MenuDispatch::focusedControl() const {
    // The focused widget or the nearest control around it, inside its window;
    // while the menu bar has the focus, the widget that had it before.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QMenuBar*>(focus) && behindMenuBar_ && behindMenuBar_->window() == focus->window())
        focus = behindMenuBar_;
    for (QWidget* w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        for (const Control& c : controls_) {
            if (c.widget == w) return &c;
        }
    }
    return nullptr;
}

void MenuDispatch::choose(const QString& name, int index) {
    // Re-check the enabling rules: a shortcut fires without a menu showing.
    refreshNow();
    if (QAction* item = MenuBar1::instance().item(name); item && !item->isEnabled()) return;
    // A command's window is held while the command runs: a dialog it shows
    // runs a loop in which that window may be closed, and it goes only once
    // the command has returned.
    if (const Control* c = focusedControl(); c && c->handlers) {
        WindowHold hold(c->widget);
        if (c->handlers->call(name, index).value_or(false)) return;
    }
    if (CommandWindow* front = window(0)) {
        WindowHold hold(front->widget());
        if (front->menuHandlers().call(name, index).value_or(false)) return;
    }
    if (appHandlers_.call(name, index).value_or(false)) return;
    if (name == "FileQuit" && quitCommand) quitCommand();
}

void MenuDispatch::chooseWindow(int index) {
    // Showing the window at that position brings it to the front; a member
    // past the list does nothing.
    if (CommandWindow* w = window(index)) {
        QWidget* widget = w->widget();
        widget->show();
        widget->raise();
        widget->activateWindow();
        bringToFront(widget);
    }
}

void MenuDispatch::refreshNow() {
    MenuBar1& bar = MenuBar1::instance();
    for (QAction* action : bar.actions()) {
        if (action->menu() || action->isSeparator() || action->objectName() == "WindowItemMenu") continue;
        action->setEnabled(bar.autoenable(action));
    }
    if (CommandWindow* front = window(0)) front->EnableMenuItems();
    if (const Control* c = focusedControl(); c && c->enabler) c->enabler();
    // The Window menu: exactly one member per open window, captioned with
    // its name, in window-list order; member 0 hides when none is open.
    const int n = windowCount();
    bar.ensureWindowMembers(n);
    const auto& members = bar.windowMembers();
    for (size_t k = 0; k < members.size(); ++k) {
        CommandWindow* w = window(static_cast<int>(k));
        members[k]->setVisible(w != nullptr);
        if (w) members[k]->setText(QString(nameOf(w)).replace("&", "&&"));
        members[k]->setEnabled(true);
    }
}

void MenuDispatch::requestRefresh() {
    if (!QCoreApplication::instance()) return;
    if (!refreshTimer_) {
        refreshTimer_ = new QTimer();
        refreshTimer_->setSingleShot(true);
        refreshTimer_->setInterval(0);
        QObject::connect(refreshTimer_, &QTimer::timeout, editor::guarded([this] { refreshNow(); }));
    }
    if (!refreshTimer_->isActive()) refreshTimer_->start();
}

}  // namespace vornic::app

// MenuDispatch: where a menu choice goes and when items are enabled. A
// choice reaches the focused control, then the front window, then the
// application object; before it is handled the enabling rules run again
// (Qt has no step before a shortcut fires). The enabling pass (autoenable,
// the front window's step, the focused control's step, the Window menu)
// runs when a menu is about to show and, coalesced by one 0 ms timer,
// whenever something asks (focus, text, selection, undo, run start and
// end). It also keeps the application's window list, front first, and
// tells apart the windows that bear one title (WindowNames).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/services/MenuHandlers.h"

class QTimer;

namespace vornic::app {

class CommandWindow;

class MenuDispatch {
public:
    // One for the process: Qt delivers a menu choice, a shortcut and a focus
    // change to the application as a whole, and every window (document and
    // find alike) joins the one window list that the Window menu shows.
    static MenuDispatch& instance();
    // Forgets windows, controls and handlers (tests).
    static void resetForTests();

    // The application object's handlers (last level).
    MenuHandlers& applicationHandlers() { return appHandlers_; }

    // A control's handlers, used while it (or a widget inside it) has the
    // focus, and its enabling step. Forgotten when the control is destroyed.
    void registerControl(QWidget* control, MenuHandlers* handlers, std::function<void()> enabler = {});

    // The window list, front first.
    void addWindow(CommandWindow* window);
    void removeWindow(CommandWindow* window);
    void bringToFront(QWidget* widget);
    int windowCount() const { return static_cast<int>(windows_.size()); }
    // The window at position i, or nullptr past the end.
    CommandWindow* window(int i) const;
    // The title of a window for comparisons (its plain title).
    static QString titleOf(CommandWindow* window);
    // The name a window is shown by: its title, with what tells it apart
    // from the other windows of that title ("report.vnx — work").
    static QString nameOf(CommandWindow* window);
    // A window's title or file changed: the windows of one title are told
    // apart afresh (opening and closing a window do this themselves).
    void namesChanged();
    // The window other than except that holds file, or nullptr. Files are
    // compared, not paths: a link, a linked folder or ".." on the way lead
    // to the file a window holds. Where a file is not there (a window's
    // file deleted outside the program, a name not yet written), its place
    // is compared: the path made absolute and normal, with its links
    // followed as a write would follow them.
    CommandWindow* windowHolding(const std::filesystem::path& file, const CommandWindow* except = nullptr) const;

    // A user's choice of the named item (index: the member of an item set).
    void choose(const QString& name, int index);
    // A choice of the Window menu's member index.
    void chooseWindow(int index);

    // The enabling pass now, and the coalesced request for one.
    void refreshNow();
    void requestRefresh();

    // Called for FileQuit when no handler took it: the platform's quit.
    std::function<void()> quitCommand;

private:
    MenuDispatch() = default;
    struct Control {
        QPointer<QWidget> widget;
        MenuHandlers* handlers;
        std::function<void()> enabler;
    };
    const Control* focusedControl() const;
    // Follows the focus into the menu bar: a menu opened from the keyboard
    // gives the menu bar the focus until it closes, and the control that
    // had it before still owns the Edit items.
    void watchFocus();

    MenuHandlers appHandlers_;
    std::vector<Control> controls_;
    std::vector<CommandWindow*> windows_;
    QTimer* refreshTimer_ = nullptr;
    QObject* focusWatch_ = nullptr;
    QPointer<QWidget> behindMenuBar_;
};

}  // namespace vornic::app

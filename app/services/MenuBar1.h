// MenuBar1: the program's one menu bar. One set of named QActions and
// their four menus (File, Edit with its Find submenu, Program, Window),
// built once and shared: every window's QMenuBar shows these same menus,
// so an item's enabled state shows alike in every window. Items are found
// by name, never by caption or position.
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>
#include <memory>
#include <vector>

class QMenuBar;
class QWidget;

namespace vornic::app {

// One row of the menu tree as the program builds it.
struct MenuItemSpec {
    const char* parent;    // the menu's name, or "" for a top-level menu
    const char* name;      // the item name: the key of every handler
    const char* caption;   // "&" marks the access key, "&&" is one "&", "-" a separator
    const char* shortcut;  // "Cmd+Shift+S" style; "" for none
    bool autoenable;
};

class MenuBar1 {
public:
    // The single instance, built on first use (main thread). One for the
    // process because every window shows the same QActions: an item
    // enabled or disabled once shows so in every window's bar.
    static MenuBar1& instance();
    // Drops the instance (tests that build the application anew).
    static void resetForTests();

    // The rows in building order: the four menus and their children.
    static const std::vector<MenuItemSpec>& items();

    // Puts the shared menus into bar (a window's own menu bar).
    void installIn(QMenuBar* bar);
    // Adds every command action to widget, so their shortcuts work while it
    // is the active window even without a menu bar (the find window).
    void addActionsTo(QWidget* widget);

    // The item of that name anywhere in the tree (menus, the submenu, the
    // Window menu's member 0), or nullptr.
    QAction* item(const QString& name) const;
    // The top-level menus and the Find submenu by name, or nullptr.
    QMenu* menu(const QString& name) const;
    // Every item, in building order (menus' own actions included).
    const std::vector<QAction*>& actions() const { return actions_; }
    // Items with autoenable on.
    bool autoenable(const QAction* action) const;

    // The Window menu's members, index k at position k; member 0 is built
    // with the bar. ensureWindowMembers keeps exactly count + 1 of them
    // (at least one), creating missing ones and deleting surplus ones.
    const std::vector<QAction*>& windowMembers() const { return windowMembers_; }
    void ensureWindowMembers(int count);

    // The platform's key sequence for a shortcut text ("Cmd" is Ctrl,
    // "Option" Alt).
    static QKeySequence keySequence(const QString& shortcutText);

private:
    MenuBar1();
    QAction* makeWindowMember(int index);

    std::vector<std::unique_ptr<QMenu>> menus_;
    std::vector<QAction*> actions_;
    std::vector<QAction*> windowMembers_;
};

// The live Edit items, looked up by name in the menu bar at every call
// (the editor control enables them and clones them into its menu).
QAction* EditSelectAll();
QAction* EditClear();
QAction* EditPaste();
QAction* EditCopy();
QAction* EditCut();

}  // namespace vornic::app

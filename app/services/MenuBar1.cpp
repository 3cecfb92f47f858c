// The menu tree, its items built from one table, and the Window menu's
// member set.
#include "app/services/MenuBar1.h"

#include <QMenuBar>
#include <QShortcutEvent>
#include <QWidget>
#include <utility>

#include "app/services/MenuDispatch.h"
#include "editor/support/CallbackGuard.h"

namespace vornic::app {

namespace {

// Where one key press matches two sequences of the same item (X11 reports
// Ctrl+Shift+= both as itself and as Ctrl++), Qt calls the shortcut
// ambiguous and a plain action ignores it; both keys are this item's, so
// it runs.
class OneItemKeys : public QObject {
public:
    explicit OneItemKeys(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut || !static_cast<QShortcutEvent*>(event)->isAmbiguous()) return false;
        static_cast<QAction*>(watched)->activate(QAction::Trigger);
        return true;
    }
};

// The one bar, owned by the application: its end deletes it (see
// resetForTests), while the toolkit still stands. A plain pointer, so that
// the process's end never deletes the menus: the toolkit ends the process
// with exit() when its display goes, and menus deleted then would reach for
// the toolkit's own state after it was torn down.
MenuBar1*& slot() {
    static MenuBar1* bar = nullptr;
    return bar;
}

constexpr const char* kWindowMember = "WindowItemMenu";

}  // namespace

const std::vector<MenuItemSpec>& MenuBar1::items() {
    static const std::vector<MenuItemSpec> rows = {
        {"", "FileMenu", "&File", "", true},
        {"FileMenu", "FileNewWIndow", "New Window", "Cmd+N", true},
        {"FileMenu", "FileOpenFile", "Open File...", "Cmd+O", true},
        {"FileMenu", "FileClose", "Close", "Cmd+W", true},
        {"FileMenu", "UntitledSeparator", "-", "", true},
        {"FileMenu", "FileSave", "Save", "Cmd+S", true},
        {"FileMenu", "FileSaveAs", "Save As...", "Cmd+Shift+S", true},
        {"FileMenu", "FileSaveHTMLMenu", "Save HTML...", "", true},
        {"FileMenu", "FileSaveHTMLCode", "Save HTML with code...", "", true},
        {"FileMenu", "FileSaveWikitext", "Save Wikitext...", "", true},
        {"FileMenu", "UntitledSeparator6", "-", "", true},
        {"FileMenu", "FilePageSetup", "Page Setup...", "Cmd+Shift+P", true},
        {"FileMenu", "FilePrint", "Print...", "Cmd+P", true},
        {"FileMenu", "FilePrintHTML", "Print HTML...", "", true},
        {"FileMenu", "UntitledSeparator1", "-", "", true},
        {"FileMenu", "FileQuit", "&Quit", "Cmd+Q", true},
        {"", "EditMenu", "&Edit", "", true},
        {"EditMenu", "EditUndo", "&Undo", "Cmd+Z", false},
        {"EditMenu", "EditRedo", "Redo", "Cmd+Shift+Z", false},
        {"EditMenu", "UntitledMenu1", "-", "", true},
        {"EditMenu", "EditCut", "Cu&t", "Cmd+X", true},
        {"EditMenu", "EditCopy", "&Copy", "Cmd+C", true},
        {"EditMenu", "EditPaste", "&Paste", "Cmd+V", true},
        {"EditMenu", "EditClear", "&Delete", "", true},
        {"EditMenu", "UntitledMenu0", "-", "", true},
        {"EditMenu", "EditSelectAll", "Select &All", "Cmd+A", true},
        {"EditMenu", "UntitledSeparator2", "-", "", true},
        {"EditMenu", "EditFind", "Find", "", true},
        {"EditFind", "FindFind", "Find...", "Cmd+F", true},
        {"EditFind", "FindFindNext", "Find Next", "Cmd+G", true},
        {"EditFind", "FindReplace", "Replace", "Cmd+=", true},
        {"EditFind", "FindReplaceFindNext", "Replace && Find Next", "Cmd+Shift+=", true},
        {"", "ProgramMenu", "&Program", "", true},
        {"ProgramMenu", "ProgramRun", "&Run", "Cmd+R", true},
        {"ProgramMenu", "ProgramStop", "Stop", "Cmd+.", true},
        {"ProgramMenu", "UntitledSeparator3", "-", "", true},
        {"ProgramMenu", "ProgramComment", "Comment", "Cmd+'", true},
        {"ProgramMenu", "ProgramUncomment", "Uncomment", "Cmd+Option+'", true},
        {"ProgramMenu", "UntitledSeparator4", "-", "", true},
        {"ProgramMenu", "MenuWikitext", "Show Wikitext", "", true},
        {"ProgramMenu", "UntitledSeparator5", "-", "", true},
        {"ProgramMenu", "SyntaxMenu", "Syntax", "", true},
        {"ProgramMenu", "MenuWebsite", "Website...", "", true},
        // Linux has no application menu: "About Vornic" ends the Program menu.
        {"ProgramMenu", "AboutMenu", "About Vornic", "", true},
        {"", "WindowMenu", "Window", "", true},
        {"WindowMenu", kWindowMember, "Untitled", "", true},
    };
    return rows;
}

MenuBar1& MenuBar1::instance() {
    MenuBar1*& bar = slot();
    if (!bar) bar = new MenuBar1();
    return *bar;
}

void MenuBar1::resetForTests() { delete std::exchange(slot(), nullptr); }

QKeySequence MenuBar1::keySequence(const QString& shortcutText) {
    QString text = shortcutText;
    text.replace("Cmd", "Ctrl").replace("Option", "Alt");
    return QKeySequence(text, QKeySequence::PortableText);
}

MenuBar1::MenuBar1() {
    for (const MenuItemSpec& row : items()) {
        const QString name = QString::fromUtf8(row.name);
        const QString caption = QString::fromUtf8(row.caption);
        QAction* action = nullptr;
        if (*row.parent == '\0' || name == "EditFind") {
            // A menu: the top-level ones hang in every window's bar, the
            // Find submenu inside the Edit menu.
            auto owned = std::make_unique<QMenu>(caption);
            owned->setObjectName(name);
            action = owned->menuAction();
            if (*row.parent != '\0') menu(QString::fromUtf8(row.parent))->addMenu(owned.get());
            QObject::connect(owned.get(), &QMenu::aboutToShow,
                             editor::guarded([] { MenuDispatch::instance().refreshNow(); }));
            menus_.push_back(std::move(owned));
        } else if (name == kWindowMember) {
            action = makeWindowMember(0);
        } else {
            QMenu* parent = menu(QString::fromUtf8(row.parent));
            // A "-" item is a separator; its caption is not shown, since
            // the style would draw it beside the line.
            const bool separator = caption == "-";
            action = new QAction(separator ? QString() : caption, parent);
            action->setSeparator(separator);
            parent->addAction(action);
            if (!action->isSeparator()) {
                QString shortcut = QString::fromUtf8(row.shortcut);
                if (!shortcut.isEmpty()) {
                    QList<QKeySequence> keys{keySequence(shortcut)};
                    // Shifted punctuation matches unreliably: "Cmd+Shift+="
                    // is also taken as the key that Shift+= types.
                    if (shortcut == "Cmd+Shift+=") keys.append(QKeySequence(Qt::CTRL | Qt::Key_Plus));
                    action->setShortcuts(keys);
                    if (keys.size() > 1) action->installEventFilter(new OneItemKeys(action));
                }
                action->setProperty("shortcutText", shortcut);
                if (name == "FileQuit") action->setMenuRole(QAction::QuitRole);
                if (name == "AboutMenu") action->setProperty("index", 1);
                QObject::connect(action, &QAction::triggered, editor::guarded([name, action] {
                                     MenuDispatch::instance().choose(name, action->property("index").toInt());
                                 }));
            }
        }
        action->setObjectName(name);
        action->setProperty("autoenable", row.autoenable);
        action->setEnabled(row.autoenable);
        actions_.push_back(action);
    }
}

QAction* MenuBar1::makeWindowMember(int index) {
    QMenu* windowMenu = menu("WindowMenu");
    auto* action = new QAction("Untitled", windowMenu);
    action->setObjectName(kWindowMember);
    action->setProperty("index", index);
    action->setProperty("autoenable", true);
    windowMenu->addAction(action);
    QObject::connect(action, &QAction::triggered, editor::guarded([action] {
                         MenuDispatch::instance().chooseWindow(action->property("index").toInt());
                     }));
    windowMembers_.push_back(action);
    return action;
}

void MenuBar1::ensureWindowMembers(int count) {
    const size_t wanted = static_cast<size_t>(std::max(count, 1));
    while (windowMembers_.size() < wanted) makeWindowMember(static_cast<int>(windowMembers_.size()));
    // Member 0 belongs to the bar; surplus members beyond it go, so the set
    // does not grow over a long session.
    while (windowMembers_.size() > wanted) {
        delete windowMembers_.back();
        windowMembers_.pop_back();
    }
}

void MenuBar1::installIn(QMenuBar* bar) {
    for (const auto& m : menus_) {
        if (m->objectName() != "EditFind") bar->addMenu(m.get());
    }
}

void MenuBar1::addActionsTo(QWidget* widget) {
    for (QAction* action : actions_) {
        if (!action->menu() && !action->isSeparator()) widget->addAction(action);
    }
}

QAction* MenuBar1::item(const QString& name) const {
    for (QAction* action : actions_) {
        if (action->objectName() == name) return action;
    }
    return nullptr;
}

QMenu* MenuBar1::menu(const QString& name) const {
    for (const auto& m : menus_) {
        if (m->objectName() == name) return m.get();
    }
    return nullptr;
}

bool MenuBar1::autoenable(const QAction* action) const { return action->property("autoenable").toBool(); }

QAction* EditSelectAll() { return MenuBar1::instance().item("EditSelectAll"); }
QAction* EditClear() { return MenuBar1::instance().item("EditClear"); }
QAction* EditPaste() { return MenuBar1::instance().item("EditPaste"); }
QAction* EditCopy() { return MenuBar1::instance().item("EditCopy"); }
QAction* EditCut() { return MenuBar1::instance().item("EditCut"); }

}  // namespace vornic::app

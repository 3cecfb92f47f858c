// The Qt versions of the control's input seams and the key translation.
#include "editor/widget/QtInputSeams.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QStyleHints>
#include <array>
#include <map>

namespace vornic::editor {

// ---- Key translation ----

namespace {

// The control code of a key the editor reads by key(), or 0.
char controlCodeOf(int key) {
    // Zero doubles as the answer for no code, which translateKey tests directly. Tab and Backtab
    // share 9, so the text alone does not tell them apart, whereas Return and Enter stay distinct
    // as 13 and 3.
    switch (key) {
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Delete: return 127;
        case Qt::Key_Left: return 28;
        case Qt::Key_Right: return 29;
        case Qt::Key_Up: return 30;
        case Qt::Key_Down: return 31;
        case Qt::Key_PageUp: return 11;
        case Qt::Key_PageDown: return 12;
        case Qt::Key_Home: return 1;
        case Qt::Key_End: return 4;
        case Qt::Key_Return: return 13;
        case Qt::Key_Enter: return 3;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 9;
        case Qt::Key_Escape: return 27;
        default: return 0;
    }
}

bool isDeadKey(int key) { return key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay; }

}  // namespace

KeyTranslation translateKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    using Kind = KeyTranslation::Kind;
    // Named keys come before the modifier test, so Ctrl+Left still reaches the control as code 28,
    // with Ctrl itself readable through the keyboard seam. After that test, Ctrl with an arrow
    // would be ignored.
    if (const char code = controlCodeOf(key)) return {Kind::Text, std::string(1, code)};
    // Consumed makes keyPressEvent accept the key without calling the control, since a dead key
    // has no character of its own yet.
    if (isDeadKey(key) && text.isEmpty()) return {Kind::Consumed, {}};
    // Ctrl and Alt make shortcuts, not text (X11 gives Ctrl+A the text
    // "\x01", which would read as Home).
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return {Kind::Ignored, {}};
    if (text.isEmpty()) return {Kind::Ignored, {}};
    // Joins a surrogate pair, so the test below sees a whole character: D83D DE00 is read as
    // 1F600. Only the first character is tested, yet the whole text is passed on.
    const char32_t first = text.at(0).isHighSurrogate() && text.size() > 1
                               ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                               : text.at(0).unicode();
    if (first < 32 || first == 127) return {Kind::Ignored, {}};
    return {Kind::Text, text.toStdString()};
}

// ---- Keyboard state ----

QtKeyboardState::EventScope::EventScope(QtKeyboardState& state, Qt::KeyboardModifiers modifiers)
    : state_(state), previous_(state.current_) {
    state_.current_ = modifiers;
}

// The earlier value is put back rather than cleared, so a handler that runs inside another, say
// during the nested event loop of a drag, leaves the outer event's modifiers in place.
QtKeyboardState::EventScope::~EventScope() { state_.current_ = previous_; }

Qt::KeyboardModifiers QtKeyboardState::modifiers() const {
    // An event's own modifiers win while a scope is open, even when they are none, as for an input
    // method commit; the live keyboard is asked only outside a scope.
    return current_ ? *current_ : QGuiApplication::queryKeyboardModifiers();
}

// ---- Clipboard ----

bool QtClipboard::hasText() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

std::string QtClipboard::text() const { return QGuiApplication::clipboard()->text().toStdString(); }

void QtClipboard::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// ---- Drag items and drags ----

std::optional<std::string> QtDragItem::text() const {
    if (!data_ || !data_->hasText()) return std::nullopt;
    return data_->text().toStdString();
}

bool QtDragItem::hasRawData(std::string_view type) const {
    return data_ && data_->hasFormat(QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())));
}

namespace {
std::function<Qt::DropAction(QDrag&)>& execForTests() {
    static std::function<Qt::DropAction(QDrag&)> exec;
    return exec;
}
}  // namespace

namespace {
QPointer<QWidget>& runningSource() {
    // A weak pointer, so a source widget destroyed in the middle of its drag reads as null.
    static QPointer<QWidget> source;
    return source;
}
}  // namespace

QWidget* QtDragService::activeSource() { return runningSource(); }

namespace {
uint64_t& runs() {
    static uint64_t count = 0;
    return count;
}
}  // namespace

// mouseMoveEvent compares this before and after Event_MouseDrag. activeSource could not tell it
// that a drag ran, since the source is cleared again by the time the call returns.
uint64_t QtDragService::runCount() { return runs(); }

void QtDragService::setExecForTests(std::function<Qt::DropAction(QDrag&)> exec) { execForTests() = std::move(exec); }

// Returns only when the drag has ended. The QDrag owns the mime data once setMimeData has taken
// it.
void QtDragService::runTextDrag(const std::string& text, int64_t /*x*/, int64_t /*y*/,
                                const DrawablePicturePtr& /*picture*/) {
    if (!widget_) return;
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    data->setData(kObjectIDMimeType, QByteArray());
    QDrag drag(widget_);
    drag.setMimeData(data);
    // Drags do not nest; the source is known until the run returns, also
    // when a drop handler throws.
    struct Running {
        explicit Running(QWidget* w) {
            runningSource() = w;
            ++runs();
        }
        ~Running() { runningSource() = nullptr; }
    } running(widget_);
    if (execForTests()) {
        execForTests()(drag);
    } else {
        drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }
}

// ---- Edit menu items ----

namespace {

struct EditItemSpec {
    const char* name;
    const char* caption;
    QKeySequence::StandardKey key;
};

constexpr std::array<EditItemSpec, 5> kEditItems = {{
    {"EditCut", "Cu&t", QKeySequence::Cut},
    {"EditCopy", "&Copy", QKeySequence::Copy},
    {"EditPaste", "&Paste", QKeySequence::Paste},
    {"EditClear", "&Delete", QKeySequence::UnknownKey},
    {"EditSelectAll", "Select &All", QKeySequence::SelectAll},
}};

QtEditMenuItems::Lookup& lookup() {
    static QtEditMenuItems::Lookup installed;
    return installed;
}

// The program's own Edit items, used while no menu bar is installed.
QAction* fallbackItem(const QString& name) {
    static std::map<QString, QPointer<QAction>> own;
    for (const EditItemSpec& spec : kEditItems) {
        if (name != QLatin1String(spec.name)) continue;
        // Made on first use and kept, so a state set through setEnabled lasts. Only names in the
        // table get an entry, and an action deleted in the meantime is made again.
        QPointer<QAction>& action = own[name];
        if (!action) {
            action = new QAction(QString::fromUtf8(spec.caption), qApp);
            action->setObjectName(name);
            if (spec.key != QKeySequence::UnknownKey) action->setShortcut(QKeySequence(spec.key));
            action->setShortcutContext(Qt::WidgetShortcut);  // shown, never fired by itself
        }
        return action;
    }
    return nullptr;
}

}  // namespace

void QtEditMenuItems::setLookup(Lookup installed) { lookup() = std::move(installed); }

// The lookup is asked on every call, so one installed later takes over at once, name by name:
// where it returns null, the fallback stands in. A name unknown to both gives null.
QAction* QtEditMenuItems::item(const QString& name) {
    if (lookup()) {
        if (QAction* action = lookup()(name)) return action;
    }
    return fallbackItem(name);
}

bool QtEditMenuItems::isEnabled(std::string_view itemName) const {
    // An item that cannot be found counts as disabled.
    const QAction* action = item(QString::fromUtf8(itemName.data(), static_cast<qsizetype>(itemName.size())));
    return action && action->isEnabled();
}

void QtEditMenuItems::setEnabled(std::string_view itemName, bool enabled) {
    if (QAction* action = item(QString::fromUtf8(itemName.data(), static_cast<qsizetype>(itemName.size())))) {
        action->setEnabled(enabled);
    }
}

// ---- Contextual menu ----

namespace {
std::function<void(QMenu&)>& menuExecForTests() {
    static std::function<void(QMenu&)> exec;
    return exec;
}
}  // namespace

void QtContextMenu::setExecForTests(std::function<void(QMenu&)> exec) { menuExecForTests() = std::move(exec); }

void QtContextMenu::exec(QMenu& menu, const QPoint& globalPosition) {
    if (menuExecForTests()) {
        menuExecForTests()(menu);
    } else {
        menu.exec(globalPosition);
    }
}

int64_t QtContextMenu::Count() const { return menu_->actions().size(); }

void QtContextMenu::AppendSeparator() { menu_->addSeparator(); }

void QtContextMenu::AppendClone(std::string_view itemName) {
    const QString name = QString::fromUtf8(itemName.data(), static_cast<qsizetype>(itemName.size()));
    const QAction* original = QtEditMenuItems::item(name);
    if (!original) return;
    // The clone takes text, shortcut and enabled state as they are now and does not follow the
    // original, so contextMenuEvent has to run Event_EnableMenuItems first. The menu is its parent
    // and deletes it.
    auto* clone = new QAction(original->text(), menu_);
    clone->setObjectName(name);
    clone->setShortcut(original->shortcut());
    clone->setShortcutContext(Qt::WidgetShortcut);
    clone->setEnabled(original->isEnabled());
    // The callback is captured by value because contextMenuEvent's QtContextMenu is gone before
    // the menu is shown; a captured this would dangle when an entry is chosen.
    QObject::connect(clone, &QAction::triggered, menu_, [choose = choose_, name] {
        if (choose) choose(name);
    });
    menu_->addAction(clone);
}

// ---- Pointer and focus ----

void QtPointerService::requestFocus() {
    if (widget_) widget_->setFocus(Qt::MouseFocusReason);
}

// mousePressEvent sets this just around Event_MouseDown, for the right button, and clears it
// afterwards, so it says nothing during drags or releases.
bool QtPointerService::isContextualClick() const { return contextualPress_; }

int64_t QtPointerService::doubleClickTime() const {
    // Milliseconds become sixtieths of a second, rounded down: 400 ms gives 400 * 60 / 1000 = 24.
    // Multiplying first matters, as 400 / 1000 would already be 0.
    return static_cast<int64_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval()) * 60 / 1000;
}

}  // namespace vornic::editor

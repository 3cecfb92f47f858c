// QtInputSeams: the Qt versions of the control's input seams (InputSeams.h):
// the modifier keys of the event being handled (else the live state), the
// QClipboard, QDrag runs with the text and an "objectID" type, the Edit
// menu's QActions found by name, a contextual QMenu under construction,
// the focus request and QStyleHints' double-click interval. Also the key
// translation from a QKeyEvent to the control's key text.
#pragma once

#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "editor/control/InputSeams.h"

class QAction;
class QDrag;
class QMenu;
class QMimeData;

namespace vornic::editor {

// What a key press gives the control.
struct KeyTranslation {
    enum class Kind {
        Text,      // hand text to Event_KeyDown
        Consumed,  // a dead key alone: the press ends here
        Ignored,   // not the editor's: the press goes on (shortcuts, parents)
    };
    Kind kind = Kind::Ignored;
    std::string text;  // UTF-8, for Text
};

// Control keys come from key() (Backspace 8, Delete 127, arrows 28 to 31,
// Page Up 11, Page Down 12, Home 1, End 4, Return 13, keypad Enter 3, Tab
// and Backtab 9, Escape 27) whatever the modifiers; other keys give their
// text, never while Ctrl or Alt is held (AltGr characters come without
// Alt and stay text); a dead key alone is consumed.
KeyTranslation translateKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
inline KeyTranslation translateKey(const QKeyEvent& event) {
    return translateKey(event.key(), event.modifiers(), event.text());
}

// Shift, Alt (Option) and Ctrl (Command): those of the input event being
// handled while one is, else the live state of the keyboard.
class QtKeyboardState final : public KeyboardState {
public:
    bool ShiftKey() const override { return modifiers() & Qt::ShiftModifier; }
    bool OptionKey() const override { return modifiers() & Qt::AltModifier; }
    bool CommandKey() const override { return modifiers() & Qt::ControlModifier; }

    // Sets the event's modifiers for the lifetime of the scope.
    class EventScope {
    public:
        EventScope(QtKeyboardState& state, Qt::KeyboardModifiers modifiers);
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        QtKeyboardState& state_;
        std::optional<Qt::KeyboardModifiers> previous_;
    };

private:
    Qt::KeyboardModifiers modifiers() const;
    std::optional<Qt::KeyboardModifiers> current_;
};

class QtClipboard final : public Clipboard {
public:
    bool hasText() const override;
    std::string text() const override;
    void setText(const std::string& text) override;
};

// A drag item over the mime data of a drag event.
class QtDragItem final : public DragItem {
public:
    QtDragItem(const QMimeData* data, const CodeEditor* source) : data_(data), source_(source) {}
    std::optional<std::string> text() const override;
    bool hasRawData(std::string_view type) const override;
    const CodeEditor* source() const override { return source_; }

private:
    const QMimeData* data_;
    const CodeEditor* source_;
};

// The mime type of the control's raw drag data.
inline constexpr const char* kObjectIDMimeType = "objectID";

// Runs a QDrag from the widget: the text, the "objectID" type, the picture.
class QtDragService final : public DragService {
public:
    explicit QtDragService(QWidget* widget) : widget_(widget) {}
    void runTextDrag(const std::string& text, int64_t x, int64_t y, const DrawablePicturePtr& picture) override;

    // QDrag::exec cannot run without a window system; tests put this in its
    // place (it receives the drag, set up, and returns the drop action).
    static void setExecForTests(std::function<Qt::DropAction(QDrag&)> exec);

    // The widget whose drag is running, or null: a drop names its source
    // only while the platform runs the drag, so the widget asks here.
    static QWidget* activeSource();
    // How many drags have run since the program started.
    static uint64_t runCount();

private:
    QPointer<QWidget> widget_;
};

// The Edit menu's items, found by name through the lookup the application
// installs (its menu bar); without one, a set of the program's own (the
// captions "Cu&t", "&Copy", "&Paste", "&Delete", "Select &All").
class QtEditMenuItems final : public EditMenuItems {
public:
    using Lookup = std::function<QAction*(const QString& name)>;
    static void setLookup(Lookup lookup);
    // The item of that name, or nullptr for a name that is no Edit item.
    static QAction* item(const QString& name);

    bool isEnabled(std::string_view itemName) const override;
    void setEnabled(std::string_view itemName, bool enabled) override;
};

// A contextual menu being built: clones show the Edit item's caption,
// shortcut (as text only, so no shortcut is ambiguous) and enabled state;
// choosing one calls choose with the item's name.
class QtContextMenu final : public MenuItem {
public:
    QtContextMenu(QMenu* menu, std::function<void(const QString&)> choose)
        : menu_(menu), choose_(std::move(choose)) {}
    int64_t Count() const override;
    void AppendSeparator() override;
    void AppendClone(std::string_view itemName) override;

    // Shows the menu at the screen position until it closes; a test hook
    // stands in for the modal run (it gets the menu, built).
    static void exec(QMenu& menu, const QPoint& globalPosition);
    static void setExecForTests(std::function<void(QMenu&)> exec);

private:
    QMenu* menu_;
    std::function<void(const QString&)> choose_;
};

class QtPointerService final : public PointerService {
public:
    explicit QtPointerService(QWidget* widget) : widget_(widget) {}
    void requestFocus() override;
    bool isContextualClick() const override;
    int64_t doubleClickTime() const override;

    // The widget marks the press it is handing on.
    void setContextualPress(bool on) { contextualPress_ = on; }

private:
    QPointer<QWidget> widget_;
    bool contextualPress_ = false;
};

}  // namespace vornic::editor

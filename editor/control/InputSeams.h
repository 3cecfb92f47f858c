// InputSeams: what the control's keyboard, mouse, clipboard, menu and drag
// handling asks of its platform, as small interfaces: the live modifier
// keys, the clipboard's text, the Edit menu's items and a contextual menu
// under construction, drag items and the drag run, the focus request and
// the double-click time. The Qt versions live in editor/widget
// (QtInputSeams); the headless defaults here keep a control without a
// window working, and tests replace them with recording fakes. The tick
// clock is ControlPlatform::ticks().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "editor/paint/DrawablePicture.h"

namespace vornic::editor {

class CodeEditor;

// The modifier keys as they are held at the moment of asking. Command is
// Ctrl and Option is Alt on this platform.
class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    virtual bool ShiftKey() const = 0;
    virtual bool OptionKey() const = 0;
    virtual bool CommandKey() const = 0;
};

// The system clipboard as text (UTF-8; a NUL character may be part of it).
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual bool hasText() const = 0;
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
};

// What a drag brings over the control: a text, and perhaps raw data of a
// named type. source() is the control whose own text drag this is, or null
// for anything from elsewhere (another program, another kind of widget).
class DragItem {
public:
    virtual ~DragItem() = default;
    virtual std::optional<std::string> text() const = 0;
    virtual bool hasRawData(std::string_view type) const = 0;
    virtual const CodeEditor* source() const = 0;
};

// Starts a platform drag of text from the control; returns when the drag
// has ended (dropped somewhere or cancelled). x, y: the pointer position in
// the control; picture: what the pointer carries (may be null).
class DragService {
public:
    virtual ~DragService() = default;
    virtual void runTextDrag(const std::string& text, int64_t x, int64_t y, const DrawablePicturePtr& picture) = 0;
};

// A menu being built (the contextual menu's base): items are appended at
// the end. A clone carries the named Edit item's name, caption, shortcut
// and enabled state, and choosing it runs the control's handler of that
// name.
class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual int64_t Count() const = 0;
    virtual void AppendSeparator() = 0;
    virtual void AppendClone(std::string_view itemName) = 0;
};

// The Edit menu's items of the application's menu bar, by name ("EditCut",
// "EditCopy", "EditPaste", "EditClear", "EditSelectAll").
class EditMenuItems {
public:
    virtual ~EditMenuItems() = default;
    virtual bool isEnabled(std::string_view itemName) const = 0;
    virtual void setEnabled(std::string_view itemName, bool enabled) = 0;
};

// Pointer and focus services of the control.
class PointerService {
public:
    virtual ~PointerService() = default;
    // Asks the platform for the keyboard focus.
    virtual void requestFocus() = 0;
    // The press being handled is a contextual click (it opens the
    // contextual menu instead).
    virtual bool isContextualClick() const = 0;
    // The system's double-click interval in ticks (60 per second).
    virtual int64_t doubleClickTime() const = 0;
};

// The control's set of input seams. Every member is set (the headless
// defaults when nothing else is given).
struct InputSeams {
    std::shared_ptr<KeyboardState> keyboard;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<DragService> drag;
    std::shared_ptr<EditMenuItems> editMenu;
    std::shared_ptr<PointerService> pointer;

    // No key held, a clipboard of the process's own, drags that end at
    // once, Edit items that only remember their state, no focus to ask for,
    // a double-click time of 30 ticks.
    static InputSeams headless();
};

// ---- The headless defaults, also handy as simple fakes ----

class NoKeysHeld : public KeyboardState {
public:
    bool ShiftKey() const override { return false; }
    bool OptionKey() const override { return false; }
    bool CommandKey() const override { return false; }
};

// A clipboard that keeps its text in memory; it holds no text at first.
class MemoryClipboard : public Clipboard {
public:
    bool hasText() const override { return contents_.has_value(); }
    std::string text() const override { return contents_.value_or(std::string()); }
    void setText(const std::string& text) override { contents_ = text; }
    void clear() { contents_.reset(); }

private:
    std::optional<std::string> contents_;
};

// A drag item of plain values.
class SimpleDragItem : public DragItem {
public:
    std::optional<std::string> itemText;
    std::string rawType;  // empty: none
    const CodeEditor* from = nullptr;

    std::optional<std::string> text() const override { return itemText; }
    bool hasRawData(std::string_view type) const override { return !rawType.empty() && rawType == type; }
    const CodeEditor* source() const override { return from; }
};

class NoDrag : public DragService {
public:
    void runTextDrag(const std::string&, int64_t, int64_t, const DrawablePicturePtr&) override {}
};

// Edit items that remember their enabled state (all enabled at first).
class RememberedEditMenuItems : public EditMenuItems {
public:
    bool isEnabled(std::string_view itemName) const override;
    void setEnabled(std::string_view itemName, bool enabled) override;

private:
    bool enabled_[5] = {true, true, true, true, true};
};

class NoPointer : public PointerService {
public:
    void requestFocus() override {}
    bool isContextualClick() const override { return false; }
    int64_t doubleClickTime() const override { return 30; }
};

}  // namespace vornic::editor

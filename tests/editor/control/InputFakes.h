// Recording fakes of the control's input seams: keys held as the test says,
// a clipboard, a drag run that lets the test drop while it lasts, a menu
// that lists what was appended, a pointer that counts focus requests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/control/InputSeams.h"

namespace vornic::editor::testing {

class FakeKeyboard : public KeyboardState {
public:
    bool shift = false;
    bool option = false;
    bool command = false;
    bool ShiftKey() const override { return shift; }
    bool OptionKey() const override { return option; }
    bool CommandKey() const override { return command; }
};

class RecordingDrag : public DragService {
public:
    struct Run {
        std::string text;
        int64_t x = 0;
        int64_t y = 0;
    };
    std::vector<Run> runs;
    // Runs while the drag lasts (a drop somewhere, for example).
    std::function<void()> during;

    void runTextDrag(const std::string& text, int64_t x, int64_t y, const DrawablePicturePtr&) override {
        runs.push_back({text, x, y});
        if (during) during();
    }
};

// A menu that lists its items: "-" for a separator, the name for a clone.
class RecordingMenu : public MenuItem {
public:
    std::vector<std::string> items;
    int64_t Count() const override { return static_cast<int64_t>(items.size()); }
    void AppendSeparator() override { items.push_back("-"); }
    void AppendClone(std::string_view itemName) override { items.emplace_back(itemName); }
};

class FakePointer : public PointerService {
public:
    int focusRequests = 0;
    bool contextual = false;
    int64_t doubleClickTicks = 30;
    void requestFocus() override { ++focusRequests; }
    bool isContextualClick() const override { return contextual; }
    int64_t doubleClickTime() const override { return doubleClickTicks; }
};

// The whole set, each fake reachable by the test.
struct InputFakes {
    std::shared_ptr<FakeKeyboard> keyboard = std::make_shared<FakeKeyboard>();
    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
    std::shared_ptr<RecordingDrag> drag = std::make_shared<RecordingDrag>();
    std::shared_ptr<RememberedEditMenuItems> editMenu = std::make_shared<RememberedEditMenuItems>();
    std::shared_ptr<FakePointer> pointer = std::make_shared<FakePointer>();

    InputSeams seams() const { return {keyboard, clipboard, drag, editMenu, pointer}; }
};

}  // namespace vornic::editor::testing

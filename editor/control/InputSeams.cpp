// The headless input seams: what a control without a window uses.
#include "editor/control/InputSeams.h"

#include <array>

namespace vornic::editor {

namespace {

// A name's position here is its index into enabled_, so that array needs a slot for every entry;
// "EditPaste" uses slot 2.
constexpr std::array<std::string_view, 5> kEditItems = {"EditCut", "EditCopy", "EditPaste", "EditClear",
                                                        "EditSelectAll"};

// Matches exactly, case included; callers must check for -1 before indexing.
int editItemIndex(std::string_view name) {
    for (size_t i = 0; i < kEditItems.size(); ++i) {
        if (kEditItems[i] == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// Builds new objects on each call, so two headless sets share neither clipboard text nor item
// states.
InputSeams InputSeams::headless() {
    InputSeams seams;
    seams.keyboard = std::make_shared<NoKeysHeld>();
    seams.clipboard = std::make_shared<MemoryClipboard>();
    seams.drag = std::make_shared<NoDrag>();
    seams.editMenu = std::make_shared<RememberedEditMenuItems>();
    seams.pointer = std::make_shared<NoPointer>();
    return seams;
}

// An unknown name counts as disabled.
bool RememberedEditMenuItems::isEnabled(std::string_view itemName) const {
    const int i = editItemIndex(itemName);
    return i >= 0 && enabled_[i];
}

// An unknown name changes nothing.
void RememberedEditMenuItems::setEnabled(std::string_view itemName, bool enabled) {
    if (const int i = editItemIndex(itemName); i >= 0) enabled_[i] = enabled;
}

}  // namespace vornic::editor

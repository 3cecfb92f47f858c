// The lines lock guard: lazy creation of the section, entry, exact release.
#include "editor/highlight/LinesLock.h"

#include <stdexcept>

#include "editor/highlight/HighlightHost.h"
#include "editor/lines/LineManager.h"

namespace vornic::editor {

namespace {
// Guards the creation of a section in a slot, so two threads that both
// find the slot empty end up in the same section.
std::mutex gCreation;
}  // namespace

LinesLock::LinesLock(LinesCriticalSection* slot) {
    if (slot == nullptr) throw std::invalid_argument("LinesLock: no owner editor (nil object)");
    LinesCriticalSection section;
    {
        std::lock_guard guard(gCreation);
        if (!*slot) *slot = std::make_shared<std::recursive_mutex>();
        section = *slot;
    }
    section->lock();
    mSection = std::move(section);  // only once entered
}

LinesLock::LinesLock(LineManager& lines) : LinesLock(&lines.linesLock) {}

namespace {
LinesCriticalSection* sectionOf(HighlightHost* owner) {
    if (owner == nullptr) throw std::invalid_argument("LinesLock: no owner editor (nil object)");
    return &owner->private_lines()->linesLock;
}
}  // namespace

LinesLock::LinesLock(HighlightHost* owner) : LinesLock(sectionOf(owner)) {}

LinesLock::~LinesLock() {
    if (mSection) mSection->unlock();
}

}  // namespace vornic::editor

// LinesLock: the scope guard over the line store's re-entrant critical
// section (the line index's linesLock field). Painting, text changes, undo,
// indentation and the background highlighter hold one while they touch the
// lines. Created lazily by the first guard; StopHighlighter empties the
// field, and the next guard creates a fresh section.
#pragma once

#include <memory>
#include <mutex>

namespace vornic::editor {

class HighlightHost;
class LineManager;

// The line index's field: empty until the first guard.
using LinesCriticalSection = std::shared_ptr<std::recursive_mutex>;

class LinesLock {
public:
    // Enters the section held in *slot, creating it first when the slot is
    // empty; waits while another thread holds it, nests on the thread that
    // does. A null slot (no owner) raises std::invalid_argument and the
    // guard holds nothing.
    explicit LinesLock(LinesCriticalSection* slot);
    // The section of a line index (its linesLock field).
    explicit LinesLock(LineManager& lines);
    // The section of an editor's line index; a null editor raises
    // std::invalid_argument.
    explicit LinesLock(HighlightHost* owner);
    // Leaves exactly the section this guard entered, also when the slot has
    // since been emptied or holds a fresh section.
    ~LinesLock();

    LinesLock(const LinesLock&) = delete;
    LinesLock& operator=(const LinesLock&) = delete;

    // The section this guard holds (for tests).
    const LinesCriticalSection& section() const { return mSection; }

private:
    LinesCriticalSection mSection;
};

}  // namespace vornic::editor

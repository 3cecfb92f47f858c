// LineHighlighter: the editor's background highlighter. A run takes the
// lines waiting in the changed-line list, colours those on screen first,
// then the others lowest first, and tells the editor through its message
// bus. It runs on the main thread in timer slices of about 8 ms that stop
// only between lines; tests step it by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "editor/support/Color.h"
#include "editor/support/DataRange.h"

namespace vornic::editor {

class GapBuffer;
class HighlightDefinition;
class HighlightHost;
class LineManager;
class LinesLock;
class ModifiedLineRangeManager;
class Timer;

class LineHighlighter : public std::enable_shared_from_this<LineHighlighter> {
public:
    // Message kinds (info key 1); key 2 holds the line of kind 1.
    static constexpr int64_t kHighlightingDone = 0;   // queued
    static constexpr int64_t kLineHighlighted = 1;    // sent at once
    static constexpr int64_t kScreenLinesDone = 2;    // sent at once
    // A slice ends at the first line boundary past this budget.
    static constexpr std::chrono::milliseconds kSliceBudget{8};
    // One call carries a change of context over at most this many lines;
    // the line after them waits in the list, so a context left open to the
    // end of a long text cannot hold one slice for long.
    static constexpr int64_t kCarryLimit = 1000;

    // Holds its editor and line index weakly; the rest strongly. Made with
    // std::make_shared: its messages carry it as their type and sender,
    // which is what the editor registers for (ObjectRef of the highlighter).
    LineHighlighter(std::weak_ptr<HighlightHost> owner, std::shared_ptr<HighlightDefinition> definition,
                    std::shared_ptr<ModifiedLineRangeManager> changedLines, std::shared_ptr<const GapBuffer> buffer,
                    std::weak_ptr<LineManager> lines);
    ~LineHighlighter();
    LineHighlighter(const LineHighlighter&) = delete;
    LineHighlighter& operator=(const LineHighlighter&) = delete;

    // Starts a run unless one is under way: the first slice comes at the
    // event loop's next turn.
    void Run();
    // A run is under way (a slice is due or being worked).
    bool IsRunning() const { return mPhase != Phase::Idle; }
    // Ends the run between two lines: the lines still waiting stay in the
    // list, every lines lock of the run is released.
    void Kill();

    // One slice: steps until the budget is spent or the run ends. Returns
    // whether the run goes on. Used by the timer and by tests.
    bool RunSlice(std::chrono::nanoseconds budget = kSliceBudget);
    // One step of the run: one line looked at or coloured, or a move
    // between passes. Returns whether the run goes on. An error (a pattern
    // the engine rejects) ends the run and goes to the last-resort hook.
    bool Step();

    // Colours line n and carries a change of its open context on to the
    // lines below it that started in another context. Also called by the
    // editor for the caret line during a run.
    void HighlightLine(int64_t line);

    // With IndentVisually off the run holds the lines throughout: the
    // editor's painting waits until it ends.
    bool HoldsLinesForRun() const;

    // The message type and sender of this highlighter's messages.
    std::shared_ptr<LineHighlighter> messageType() { return shared_from_this(); }

    // Colours with this definition; replaced by the editor between runs.
    std::shared_ptr<HighlightDefinition> definition;

private:
    enum class Phase { Idle, Start, VisibleBegin, Visible, Dirty, CheckEnd };

    bool stepOnce();
    void endRun();
    void armSlice();
    void post(int64_t kind, int64_t line, bool queued);
    LinesLock* lockLines(std::unique_ptr<LinesLock>& slot);

    std::shared_ptr<const GapBuffer> buffer;
    std::shared_ptr<ModifiedLineRangeManager> changedLines;
    std::weak_ptr<LineManager> mLines;
    std::weak_ptr<HighlightHost> mOwner;

    Phase mPhase = Phase::Idle;
    std::unique_ptr<LinesLock> mRunLock;      // whole run, IndentVisually off
    std::unique_ptr<LinesLock> mVisibleLock;  // whole visible pass
    int64_t mVisibleNext = 0, mVisibleLast = -1;
    bool mVisibleAny = false;
    std::unique_ptr<Timer> mTimer;
};

}  // namespace vornic::editor

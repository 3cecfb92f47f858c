// The background highlighter as a main-thread job: the run as a small
// state machine whose steps are the yields of a highlighter thread (one
// line each), worked in timer slices; the colouring of one line with the
// carry of its open context; the three messages.
#include "editor/highlight/LineHighlighter.h"

#include <algorithm>
#include <exception>

#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/HighlightHost.h"
#include "editor/highlight/LinesLock.h"
#include "editor/highlight/ModifiedLineRangeManager.h"
#include "editor/lines/LineManager.h"
#include "editor/lines/TextLine.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/Message.h"
#include "editor/support/MessageCenter.h"
#include "editor/support/Timer.h"

namespace vornic::editor {

LineHighlighter::LineHighlighter(std::weak_ptr<HighlightHost> owner, std::shared_ptr<HighlightDefinition> definition_,
                                 std::shared_ptr<ModifiedLineRangeManager> changedLines_,
                                 std::shared_ptr<const GapBuffer> buffer_, std::weak_ptr<LineManager> lines)
    : definition(std::move(definition_)),
      buffer(std::move(buffer_)),
      changedLines(std::move(changedLines_)),
      mLines(std::move(lines)),
      mOwner(std::move(owner)) {}

LineHighlighter::~LineHighlighter() = default;

void LineHighlighter::Run() {
    if (IsRunning()) return;
    mPhase = Phase::Start;
    armSlice();
}

void LineHighlighter::armSlice() {
    if (!mTimer) {
        mTimer = EditorGlobals::makeTimer();
        mTimer->setPeriod(0);
        std::weak_ptr<LineHighlighter> self = weak_from_this();
        mTimer->setAction([self] {
            if (auto me = self.lock()) {
                if (me->RunSlice()) me->armSlice();
            }
        });
    }
    mTimer->setMode(TimerMode::Single);
}

void LineHighlighter::Kill() {
    endRun();
    if (mTimer) mTimer->setMode(TimerMode::Off);
}

void LineHighlighter::endRun() {
    // The visible pass's lock was taken inside the run's, so it goes first.
    mVisibleLock.reset();
    mRunLock.reset();
    mPhase = Phase::Idle;
}

bool LineHighlighter::HoldsLinesForRun() const { return mRunLock != nullptr; }

LinesLock* LineHighlighter::lockLines(std::unique_ptr<LinesLock>& slot) {
    std::shared_ptr<LineManager> lines = mLines.lock();
    if (!lines) return nullptr;
    slot = std::make_unique<LinesLock>(*lines);
    return slot.get();
}

bool LineHighlighter::RunSlice(std::chrono::nanoseconds budget) {
    const auto start = std::chrono::steady_clock::now();
    while (Step()) {
        if (std::chrono::steady_clock::now() - start >= budget) return true;
    }
    return false;
}

bool LineHighlighter::Step() {
    if (!IsRunning()) return false;
    try {
        if (stepOnce()) return true;
    } catch (...) {
        // A failure inside a pass ends the run; it never leaves the slice.
        endRun();
        EditorGlobals::handleUncaughtException(std::current_exception());
        return false;
    }
    endRun();
    return false;
}

// One step; false when the run is over. Each step ends between lines.
bool LineHighlighter::stepOnce() {
    std::shared_ptr<HighlightHost> owner = mOwner.lock();
    // An editor or line index gone mid-run ends it quietly.
    if (!owner || mLines.expired()) return false;
    switch (mPhase) {
    case Phase::Idle:
        return false;
    case Phase::Start:
        if (!owner->IndentVisually() && !lockLines(mRunLock)) return false;
        mPhase = Phase::VisibleBegin;
        return true;
    case Phase::VisibleBegin: {
        if (!lockLines(mVisibleLock)) return false;
        const DataRange shown = owner->VisibleLineRange();
        const int64_t count = std::max(owner->MaxVisibleLines(), shown.Length());
        mVisibleNext = shown.Offset();
        mVisibleLast = DataRange::endOf(shown.Offset(), count);
        mVisibleAny = false;
        mPhase = Phase::Visible;
        return true;
    }
    case Phase::Visible:
        if (mVisibleNext > mVisibleLast) {
            if (mVisibleAny) post(kScreenLinesDone, 0, false);
            mVisibleLock.reset();
            mPhase = Phase::Dirty;
            return true;
        }
        if (changedLines->RemoveLine(mVisibleNext)) {
            HighlightLine(mVisibleNext);
            mVisibleAny = true;
        }
        ++mVisibleNext;
        return true;
    case Phase::Dirty: {
        std::unique_ptr<LinesLock> lock;
        if (!lockLines(lock)) return false;
        int64_t line = 0;
        if (!changedLines->RemoveNextLine(line)) {
            mPhase = Phase::CheckEnd;
            return true;
        }
        HighlightLine(line);
        return true;
    }
    case Phase::CheckEnd:
        if (changedLines->RangeCount() == 0) {
            post(kHighlightingDone, 0, true);
            return false;
        }
        mPhase = Phase::VisibleBegin;
        return true;
    }
    return false;
}

void LineHighlighter::HighlightLine(int64_t n) {
    std::shared_ptr<LineManager> lines = mLines.lock();
    std::shared_ptr<HighlightHost> owner = mOwner.lock();
    if (!lines || !owner) return;
    LinesLock lock(*lines);
    const bool folding = owner->EnableLineFoldings();
    TextLinePtr line = lines->getLine(n);
    if (!line) return;
    TextLinePtr above = n > 0 ? lines->getLine(n - 1) : nullptr;
    std::shared_ptr<HighlightContext> open = above ? above->Context : nullptr;
    HighlightDefinition* def = definition.get();
    std::shared_ptr<HighlightContext> carried = line->Highlight(def, *buffer, open, Color());

    if (folding && line->folded) {
        // A fold keeps the lines it took when it was made. Once its block
        // went away (the line starts none, or the block now ends on another
        // line than the fold's last) it opens through all of them, but for
        // those that the folds above also hide when it is out of sight.
        const int64_t end = line->isBlockStart(nullptr) ? lines->nextBlockEndLine(n, false) : -1;
        if (end != lines->foldEnd(n)) lines->openFold(n);
    } else if (folding && line->isBlockStart(nullptr)) {
        // An open block whose end line is hidden (another fold took it)
        // folds, taking the block's lines as they stand, as a fold command
        // would: the fold's marker then tells that its lines are out of
        // sight, and one click opens it.
        const TextLinePtr endLine = lines->getLine(lines->nextBlockEndLine(n, false));
        if (endLine && !endLine->visible) lines->toggleLineFolding(n);
    }
    post(kLineHighlighted, n, false);

    // Carry the change on: a line below is coloured again when the context
    // it would now start in is not the one it was coloured from. A line
    // that was coloured from the same context ends as it did, and so does
    // every line after it, so the walk stops there. A line never coloured
    // (or changed since) proves nothing by its contexts: inside an open
    // context it is coloured now, outside one it waits in the list, as the
    // line after a walk that ends outside every context does.
    for (int64_t m = n + 1;; ++m) {
        TextLinePtr next = lines->getLine(m);
        if (!next || (next->coloured && next->ContextIn == carried)) break;
        if (m - n > kCarryLimit || (!carried && !next->coloured)) {
            // A line that waits already (a first run's) needs nothing more.
            if (!changedLines->Contains(m)) {
                owner->InvalidateLine(m);
                changedLines->AddRange(m, 1);
            }
            break;
        }
        carried = next->Highlight(def, *buffer, carried, Color());
        post(kLineHighlighted, m, false);
    }
}

void LineHighlighter::post(int64_t kind, int64_t line, bool queued) {
    std::shared_ptr<LineHighlighter> self = shared_from_this();
    if (queued) {
        // Only one highlighting done message waits at a time.
        if (MessageCenter::isMessageInQueue(ObjectRef(self), Variant(Message::kKindKey), Variant(kind))) return;
    }
    auto message = std::make_shared<Message>(ObjectRef(self));
    message->AddInfo(Variant(Message::kKindKey), Variant(kind));
    if (kind == kLineHighlighted) message->AddInfo(Variant(Message::kFirstArgumentKey), Variant(line));
    if (queued)
        MessageCenter::queueMessage(std::move(message));
    else
        MessageCenter::sendMessage(message);
}

}  // namespace vornic::editor

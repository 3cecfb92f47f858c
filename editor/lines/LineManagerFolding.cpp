// Line index: block navigation, folding, the hidden-line count and the
// mapping between rows of shown lines and line indexes. Each fold keeps its
// own extent (the lines it took from its block when it was made), so that
// unfolding, revealing and an edit's opening read it instead of guessing it
// from block markers that may have changed since. Rows go through a Fenwick
// tree over the shown flags, so they are exact after every fold and every
// edit and cost O(log n) with any number of folded blocks.
#include <unordered_map>
#include <vector>

#include "editor/buffer/BufferErrors.h"
#include "editor/lines/LineManager.h"

namespace vornic::editor {

int64_t LineManager::nextBlockEndLine(int64_t line, bool anyLine) {
    if (line < 0 || line >= Count()) return -1;
    const TextLine& start = *lines_[static_cast<size_t>(line)];
    if (!anyLine && !start.isBlockStart(nullptr)) return -1;
    const Scanner* rule = start.BlockStartRule().get();
    if (blockEnds_ != nullptr && start.isBlockStart(nullptr) && rule != nullptr) {
        const int64_t end = (*blockEnds_)[static_cast<size_t>(line)];
        if (end != -2) return end;
    }
    int64_t depth = 0;
    const int64_t last = Count() - 1;
    for (int64_t i = line + 1; i <= last; ++i) {
        const TextLine& l = *lines_[static_cast<size_t>(i)];
        const bool f = l.isBlockEnd(rule);
        if (depth == 0 && f) return i;
        const bool g = l.isBlockStart(rule);
        if (g && !f) ++depth;
        if (f && !g) --depth;
    }
    return -1;
}

int64_t LineManager::previousBlockStartLine(int64_t line, bool anyLine) {
    if (line < 0 || line >= Count()) return -1;
    const TextLine& end = *lines_[static_cast<size_t>(line)];
    if (!anyLine && !end.isBlockEnd(nullptr)) return -1;
    const Scanner* rule = end.BlockEndRule().get();
    int64_t depth = 0;
    for (int64_t i = line - 1; i >= 0; --i) {
        const TextLine& l = *lines_[static_cast<size_t>(i)];
        const bool d = l.isBlockStart(rule);
        if (depth == 0 && d) return i;
        const bool e = l.isBlockEnd(rule);
        if (e && !d) ++depth;
        if (d && !e) --depth;
    }
    return -1;
}

void LineManager::setShown(int64_t index, bool shown) {
    TextLine& line = *lines_[static_cast<size_t>(index)];
    if (line.visible == shown) return;
    line.visible = shown;
    currentInvisibleLines_ += shown ? -1 : 1;
    if (shownTreeValid_) shownTree_.add(index, shown ? 1 : -1);
}

void LineManager::setFold(int64_t index, int64_t span, bool shown) {
    TextLine& line = *lines_[static_cast<size_t>(index)];
    if (line.folded && line.foldShown) --shownFolds_;
    line.folded = span >= 0;
    line.foldShown = line.folded && shown;
    line.foldSpan = std::max<int64_t>(span, 0);
    if (line.foldShown) ++shownFolds_;
}

ShownLineTree& LineManager::shownTree() {
    if (!shownTreeValid_) {
        shownTree_.build(Count(), [this](int64_t i) { return lines_[static_cast<size_t>(i)]->visible; });
        shownTreeValid_ = true;
    }
    return shownTree_;
}

int64_t LineManager::foldEnd(int64_t line) {
    if (line < 0 || line >= Count()) return -1;
    const TextLine& l = *lines_[static_cast<size_t>(line)];
    return l.folded ? std::min(line + l.foldSpan, Count() - 1) : -1;
}

int64_t LineManager::toggleLineFolding(int64_t line) {
    if (line < 0 || line >= Count()) return -1;
    const TextLine& clicked = *lines_[static_cast<size_t>(line)];
    // A folded line opens whatever became of its block since.
    if (clicked.folded) return unfoldBlock(line);
    int64_t start;
    int64_t end;
    if (clicked.isBlockStart(nullptr)) {
        end = nextBlockEndLine(line, false);
        start = line;
    } else if (clicked.isBlockEnd(nullptr)) {
        start = previousBlockStartLine(line, false);
        end = line;
        if (start >= 0 && lines_[static_cast<size_t>(start)]->folded) return unfoldBlock(start);
    } else {
        return -1;
    }
    if (start < 0 || end < 0) return -1;
    // The fold takes the block's lines as they stand; from now on it keeps
    // them, whatever the block markers say later.
    setFold(start, end - start, false);
    for (int64_t i = start + 1; i <= end; ++i) setShown(i, false);
    NotifyLineCountChanged();
    return start;
}

int64_t LineManager::unfoldBlock(int64_t start) {
    TextLine& first = *lines_[static_cast<size_t>(start)];
    // A folded block out of sight (a fold command at a caret left in hidden
    // lines) would show its lines inside the fold that hides its start
    // line: the folds above open first. Those lie above, so this ends.
    if (!first.visible && start > 0) revealLine(start - 1);
    if (!first.folded) return start;  // a reveal above opened it already
    // Unfolding a block that is still the one folded shows the lines of a
    // folded block of another rule wholly inside it (that line stays
    // folded); a fold whose block went away or ends elsewhere now keeps
    // every fold inside hiding its lines.
    const int64_t end = foldEnd(start);
    const bool intact = first.isBlockStart(nullptr) && nextBlockEndLine(start, false) == end;
    openExtent(start, intact ? first.BlockStartRule().get() : nullptr, intact);
    NotifyLineCountChanged();
    return start;
}

int64_t LineManager::openFold(int64_t line) {
    if (line < 0 || line >= Count()) return -1;
    if (!lines_[static_cast<size_t>(line)]->folded) return -1;
    openExtent(line, nullptr, false);
    NotifyLineCountChanged();
    return line;
}

void LineManager::openExtent(int64_t start, const Scanner* rule, bool showOtherRules) {
    const int64_t end = foldEnd(start);
    setFold(start, -1, false);
    // The lines the folds still hiding cover stay hidden: those above that
    // hide the start line too (out of sight), and those inside, which may
    // reach past the end (a crossing block of another rule). A folded line
    // kept hidden by another fold still hides its own lines.
    int64_t coveredThrough = coverReach(start);
    for (int64_t i = start + 1; i <= end; ++i) {
        setShown(i, i > coveredThrough);
        const TextLine& l = *lines_[static_cast<size_t>(i)];
        if (!l.folded || l.foldShown) continue;
        const int64_t reach = i + l.foldSpan;
        if (showOtherRules && i > coveredThrough && reach <= end && !l.isBlockStart(rule)) {
            setFold(i, l.foldSpan, true);
            continue;
        }
        coveredThrough = std::max(coveredThrough, reach);
    }
}

int64_t LineManager::coverReach(int64_t line) {
    int64_t reach = line;
    if (lines_[static_cast<size_t>(line)]->visible) return reach;
    for (int64_t i = line - 1; i >= 0; --i) {
        const TextLine& l = *lines_[static_cast<size_t>(i)];
        if (l.folded && !l.foldShown) reach = std::max(reach, i + l.foldSpan);
        if (l.visible) break;
    }
    return reach;
}

void LineManager::foldAll() {
    // The end of every start line, paired once by a stack per rule, so that
    // the folds do not each scan for their end (an unmatched start would
    // scan to the end of the text).
    std::vector<int64_t> ends(static_cast<size_t>(Count()), -2);
    std::unordered_map<const Scanner*, std::vector<int64_t>> open;
    for (int64_t i = 0; i < Count(); ++i) {
        const TextLine& l = *lines_[static_cast<size_t>(i)];
        if (l.isBlockEnd(nullptr) && l.BlockEndRule()) {
            auto found = open.find(l.BlockEndRule().get());
            if (found != open.end() && !found->second.empty()) {
                ends[static_cast<size_t>(found->second.back())] = i;
                found->second.pop_back();
            }
        }
        if (l.isBlockStart(nullptr) && l.BlockStartRule()) {
            ends[static_cast<size_t>(i)] = -1;  // until its end is met
            open[l.BlockStartRule().get()].push_back(i);
        }
    }
    blockEnds_ = &ends;
    try {
        for (int64_t i = 0; i < Count(); ++i) {
            const TextLine& l = *lines_[static_cast<size_t>(i)];
            if (l.isBlockStart(nullptr) && !l.folded) toggleLineFolding(i);
        }
    } catch (...) {
        blockEnds_ = nullptr;
        throw;
    }
    blockEnds_ = nullptr;
}

void LineManager::unfoldAll() {
    const int64_t before = Count() - invisibleLines();
    for (int64_t i = 0; i < Count(); ++i) {
        setFold(i, -1, false);
        setShown(i, true);
    }
    const int64_t after = Count() - invisibleLines();
    if (after != before) NotifyLineCountChanged();
}

void LineManager::revealLine(int64_t line) {
    if (line >= Count()) throw OutOfBoundsException(Count(), line);
    // The folded lines from the line up to the nearest shown one open from
    // the outermost in, as clicks would open them (an unfold around a fold
    // of another rule may leave that one folded with its lines shown; it
    // opens after).
    std::vector<int64_t> folds;
    for (; line >= 0; --line) {
        const TextLine& l = *lines_[static_cast<size_t>(line)];
        if (l.folded) folds.push_back(line);
        if (l.visible) break;
    }
    for (auto fold = folds.rbegin(); fold != folds.rend(); ++fold) {
        if (lines_[static_cast<size_t>(*fold)]->folded) toggleLineFolding(*fold);
    }
}

int64_t LineManager::invisibleLines() { return currentInvisibleLines_; }

int64_t LineManager::calcInvisibleLines() {
    int64_t hidden = 0;
    for (const TextLinePtr& line : lines_) hidden += line->visible ? 0 : 1;
    currentInvisibleLines_ = hidden;
    shownTreeValid_ = false;
    return hidden;
}

int64_t LineManager::getNumberOfLinesNeededToView(int64_t row) {
    if (invisibleLines() == 0) return row;
    const int64_t line = shownTree().kthShown(std::max<int64_t>(row, 0) + 1);
    return std::min(line, Count() - 1);
}

int64_t LineManager::getNumberOfVisibleLinesUpToLine(int64_t line) {
    if (invisibleLines() == 0 || line < 0) return line;
    const int64_t upTo = std::min(line, Count() - 1);
    const int64_t hidden = upTo + 1 - shownTree().shownUpTo(upTo);
    return line - hidden;
}

int64_t LineManager::nextVisibleLine(int64_t line) {
    if (invisibleLines() == 0) return line;
    if (line < 0) throw OutOfBoundsException(Count(), line);
    for (int64_t i = line; i < Count(); ++i) {
        if (lines_[static_cast<size_t>(i)]->visible) return i;
    }
    return previousVisibleLine(std::min(line, Count() - 1));
}

int64_t LineManager::previousVisibleLine(int64_t line) {
    if (invisibleLines() == 0) return line;
    if (line >= Count()) throw OutOfBoundsException(Count(), line);
    for (int64_t i = line; i >= 0; --i) {
        if (lines_[static_cast<size_t>(i)]->visible) return i;
    }
    return -1;
}

}  // namespace vornic::editor

// Line index: block navigation, folding, the hidden-line count and the
// mapping between rows of shown lines and line indexes. Rows go through a
// Fenwick tree over the shown flags, so they are exact after every fold and
// every edit and cost O(log n) with any number of folded blocks.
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

ShownLineTree& LineManager::shownTree() {
    if (!shownTreeValid_) {
        shownTree_.build(Count(), [this](int64_t i) { return lines_[static_cast<size_t>(i)]->visible; });
        shownTreeValid_ = true;
    }
    return shownTree_;
}

int64_t LineManager::toggleLineFolding(int64_t line) {
    if (line < 0 || line >= Count()) return -1;
    const TextLine& clicked = *lines_[static_cast<size_t>(line)];
    int64_t start;
    int64_t end;
    const Scanner* rule;
    if (clicked.isBlockStart(nullptr)) {
        end = nextBlockEndLine(line, false);
        if (end == -1) return openFold(line);
        start = line;
        rule = clicked.BlockStartRule().get();
    } else if (clicked.isBlockEnd(nullptr)) {
        start = previousBlockStartLine(line, false);
        if (start == -1) return openFold(line);
        end = line;
        rule = clicked.BlockEndRule().get();
    } else {
        return openFold(line);
    }

    TextLine& first = *lines_[static_cast<size_t>(start)];
    // A folded block out of sight (a fold command at a caret left in hidden
    // lines) would show its lines inside the fold that hides its start
    // line: the folds above open first. Those lie above, so this ends.
    if (first.folded && !first.visible && start > 0) revealLine(start - 1);
    first.folded = !first.folded;
    const bool hiding = first.folded;
    // Unfolding shows the lines again except those of a nested block of the
    // same rule that is itself folded: the stack holds whether the lines at
    // the current nesting are shown. A line that ends one block and starts
    // the next (an else) stays at its depth, where its own fold now decides.
    // A folded block of another rule inside is shown, but one that reaches
    // past the end stays folded: the rest of it would stay hidden away from
    // its folded line, where a reveal, or its own unfolding once its block
    // went away, would not find it.
    std::vector<bool> shownAtDepth{!hiding};
    int64_t keptHiddenThrough = start;  // the end of such a crossing block
    int64_t foldedThrough = start;      // the furthest a folded line inside reaches
    for (int64_t i = start + 1; i <= end; ++i) {
        if (hiding) {
            setShown(i, false);
            continue;
        }
        setShown(i, shownAtDepth.back() && i > keptHiddenThrough);
        const TextLine& l = *lines_[static_cast<size_t>(i)];
        if (l.folded) {
            const int64_t reach = foldReach(i);
            foldedThrough = std::max(foldedThrough, reach);
            if (reach > end && !l.isBlockStart(rule)) keptHiddenThrough = std::max(keptHiddenThrough, reach);
        }
        const bool opens = l.isBlockStart(rule);
        const bool closes = l.isBlockEnd(rule);
        if (opens && !closes) {
            shownAtDepth.push_back(l.folded ? false : shownAtDepth.back());
        } else if (closes && !opens && shownAtDepth.size() > 1) {
            shownAtDepth.pop_back();
        } else if (opens && closes && shownAtDepth.size() > 1) {
            shownAtDepth.back() = !l.folded && shownAtDepth[shownAtDepth.size() - 2];
        }
    }
    // A block can end earlier than when it was folded (a line inside became
    // an end since): the lines its fold still hides past the present end
    // open as those of a fold whose block went away, but for those that a
    // folded line inside, its end line too (an else), hides.
    if (!hiding && first.visible) showLines(end + 1, hiddenRunEnd(end), foldedThrough);
    NotifyLineCountChanged();
    return start;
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
        lines_[static_cast<size_t>(i)]->folded = false;
        setShown(i, true);
    }
    const int64_t after = Count() - invisibleLines();
    if (after != before) NotifyLineCountChanged();
}

int64_t LineManager::hiddenRunEnd(int64_t line) {
    int64_t end = line;
    while (end + 1 < Count() && !lines_[static_cast<size_t>(end) + 1]->visible) ++end;
    return end;
}

int64_t LineManager::foldReach(int64_t line) {
    const int64_t end = lines_[static_cast<size_t>(line)]->isBlockStart(nullptr) ? nextBlockEndLine(line, false) : -1;
    return end >= 0 ? end : hiddenRunEnd(line);
}

int64_t LineManager::coverReach(int64_t line) {
    int64_t reach = line;
    for (int64_t i = line - 1; i >= 0; --i) {
        const TextLine& l = *lines_[static_cast<size_t>(i)];
        if (l.folded) reach = std::max(reach, foldReach(i));
        if (l.visible) break;
    }
    return reach;
}

int64_t LineManager::openFold(int64_t line) {
    if (line < 0 || line >= Count()) return -1;
    TextLine& l = *lines_[static_cast<size_t>(line)];
    if (!l.folded) return -1;
    // Out of sight, the lines that the folds above also hide stay hidden
    // with them.
    const int64_t keptThrough = l.visible ? line : coverReach(line);
    l.folded = false;
    showLines(line + 1, hiddenRunEnd(line), keptThrough);
    NotifyLineCountChanged();
    return line;
}

void LineManager::showLines(int64_t from, int64_t to, int64_t hiddenThrough) {
    // A folded line inside a nested block kept hidden still hides its own
    // block, which may reach past that one (an else's follows its if's).
    for (int64_t i = from; i <= to; ++i) {
        if (i > hiddenThrough) setShown(i, true);
        const TextLine& l = *lines_[static_cast<size_t>(i)];
        if (l.folded && l.isBlockStart(nullptr)) hiddenThrough = std::max(hiddenThrough, nextBlockEndLine(i, false));
    }
}

void LineManager::revealLine(int64_t line) {
    if (line >= Count()) throw OutOfBoundsException(Count(), line);
    // The folded lines from the line up to the nearest shown one open from
    // the outermost in, as clicks would open them: a fold whose block went
    // away opens through the run of hidden lines below it, which a nested
    // fold opened first would cut short.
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

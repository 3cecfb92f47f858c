// Line index: construction, division of text into lines, lookup of the line
// of an offset, the lazily chained offsets, the longest-line record and the
// tab width.
#include "editor/lines/LineManager.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "base/Utf8.h"

namespace vornic::editor {

LineManager::LineManager(std::shared_ptr<GapBuffer> buffer, int64_t tabWidth) : textStorage_(std::move(buffer)) {
    setTabWidth(tabWidth);
}

LineManager::~LineManager() = default;

void LineManager::setText(int64_t length) {
    clear();
    createLines(0, 0, length, 0, -1, false);
    NotifyLineCountChanged();
    NotifyMaxLineLengthChanged(longestLineIndex_);
}

void LineManager::clear() {
    if (!lines_.empty()) RemoveLineSymbols(0, Count() - 1);
    lines_.clear();
    longestLineIndex_ = -1;
    longestLineLength_ = 0;
    lineEnding_ = '\n';
    currentInvisibleLines_ = 0;
    shownFolds_ = 0;
    shownTreeValid_ = false;
    validOffsets_ = 0;
    mFirstLineForIndentation_ = 0;
    mLastLineForIndentation_ = -1;
}

// One pass over the text: a CR followed by an LF is one delimiter, a CR or
// an LF on its own is one. The last entry is whatever follows the last
// delimiter (possibly nothing), with delimiter length 0.
void LineManager::FindLineLengths(std::u32string_view text, std::vector<int64_t>& lengths,
                                  std::vector<int64_t>& delimiters) {
    std::string found;
    if (!text.empty()) {
        const size_t n = text.size();
        size_t start = 0;
        for (size_t i = 0; i < n; ++i) {
            const char32_t c = text[i];
            if (c > U'\r' || (c != U'\r' && c != U'\n')) continue;
            int64_t delimiter = 1;
            if (c == U'\r' && i + 1 < n && text[i + 1] == U'\n') delimiter = 2;
            if (found.empty()) found = delimiter == 2 ? "\r\n" : (c == U'\r' ? "\r" : "\n");
            i += static_cast<size_t>(delimiter) - 1;
            lengths.push_back(static_cast<int64_t>(i + 1 - start));
            delimiters.push_back(delimiter);
            start = i + 1;
        }
        lengths.push_back(static_cast<int64_t>(n - start));
        delimiters.push_back(0);
    }
    // A text without delimiters leaves the line ending as it was.
    if (!found.empty()) lineEnding_ = std::move(found);
    if (lineEnding_.empty()) lineEnding_ = '\n';
}

int64_t LineManager::createLines(int64_t first, int64_t offset, int64_t length, int64_t indent,
                                 int64_t continuedFrom, bool markDirty) {
    // The text in place when it lies on one side of the gap (a whole text
    // just set always does), else a copy.
    std::u32string copy;
    std::u32string_view text;
    if (!textStorage_->view32(offset, length, text)) {
        copy = textStorage_->getText32(offset, length);
        text = copy;
    }
    std::vector<int64_t> lengths;
    std::vector<int64_t> delimiters;
    FindLineLengths(text, lengths, delimiters);

    // Lines go in as one block (a paste of many lines moves the later lines
    // once); the records and messages are those of placing them one by one.
    std::vector<TextLinePtr> made;
    made.reserve(lengths.size());
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < lengths.size(); ++i) {
        auto line = std::make_shared<TextLine>(offset + sum, lengths[i], delimiters[i], mTabwidth_, indent,
                                               continuedFrom);
        line->isDirty = markDirty;
        sum += lengths[i];
        made.push_back(std::move(line));
    }
    // The rest after the last delimiter is a line only at the end of the
    // text; before existing lines the text always ends with a delimiter.
    if (first >= Count() - (holeAt_ >= 0 ? 1 : 0)) {
        auto line = std::make_shared<TextLine>(offset + sum, static_cast<int64_t>(text.size()) - sum, 0,
                                               mTabwidth_, indent, continuedFrom);
        line->isDirty = markDirty;
        made.push_back(std::move(line));
    }
    // Every line made is marked dirty except the last.
    if (markDirty && !made.empty()) made.back()->isDirty = false;
    const auto count = static_cast<int64_t>(made.size());
    placeLines(first, std::move(made));
    NotifyLineChangedRange(first, count);
    return count;
}

void LineManager::placeLines(int64_t first, std::vector<TextLinePtr>&& made) {
    const auto count = static_cast<int64_t>(made.size());
    if (count == 0) {
        if (holeAt_ >= 0) lines_.erase(lines_.begin() + std::exchange(holeAt_, -1));
        return;
    }
    // The record of an existing line behind the block moves with it.
    if (longestLineIndex_ >= first) longestLineIndex_ += count;
    if (holeAt_ >= 0) {
        // The first new line takes the slot its old line left: the lines
        // behind move only by the difference (a vector of a hundred
        // thousand lines is not shifted twice per edit).
        assert(holeAt_ == first && "a rebuilt line fills its own slot");
        holeAt_ = -1;
        lines_[static_cast<size_t>(first)] = std::move(made.front());
        lines_.insert(lines_.begin() + first + 1, std::make_move_iterator(made.begin() + 1),
                      std::make_move_iterator(made.end()));
    } else {
        lines_.insert(lines_.begin() + first, std::make_move_iterator(made.begin()),
                      std::make_move_iterator(made.end()));
    }
    validOffsets_ = std::min(validOffsets_, first);
    shownTreeValid_ = false;
    for (int64_t i = first; i < first + count; ++i) {
        const int64_t length = lines_[static_cast<size_t>(i)]->Length();
        if (longestLineLength_ < length) {
            longestLineIndex_ = i;
            longestLineLength_ = length;
            NotifyMaxLineLengthChanged(i);
        }
    }
}

void LineManager::appendLine(TextLinePtr line) {
    std::vector<TextLinePtr> one{std::move(line)};
    placeLines(Count(), std::move(one));
}

void LineManager::insertLine(int64_t index, TextLinePtr line) {
    std::vector<TextLinePtr> one{std::move(line)};
    placeLines(index, std::move(one));
}

void LineManager::eraseLines(int64_t from, int64_t to) {
    if (from >= to) return;
    const auto begin = lines_.begin() + from;
    const auto end = lines_.begin() + to;
    for (auto it = begin; it != end; ++it) {
        if (!(*it)->visible) --currentInvisibleLines_;
        if ((*it)->folded && (*it)->foldShown) --shownFolds_;
    }
    // A line about to be rebuilt in place keeps its slot until placeLines
    // fills it; everything else here happens as for an erased line.
    if (holeAt_ == from && to == from + 1)
        lines_[static_cast<size_t>(from)].reset();
    else
        lines_.erase(begin, end);
    validOffsets_ = std::min(validOffsets_, from);
    shownTreeValid_ = false;
    // The record of a line behind the removed ones moves down with it.
    if (longestLineIndex_ >= to) longestLineIndex_ -= to - from;
}

int64_t LineManager::offsetOf(int64_t index) {
    ensureOffsets(index);
    return lines_[static_cast<size_t>(index)]->Offset();
}

void LineManager::ensureOffsets(int64_t upTo) {
    upTo = std::min(upTo, Count() - 1);
    for (int64_t i = validOffsets_; i <= upTo; ++i) {
        TextLine& line = *lines_[static_cast<size_t>(i)];
        if (i == 0) {
            line.setOffset(0);
        } else {
            const TextLine& previous = *lines_[static_cast<size_t>(i) - 1];
            line.setOffset(previous.Offset() + previous.Length());
        }
    }
    validOffsets_ = std::max(validOffsets_, upTo + 1);
}

void LineManager::validateOffsets() { ensureOffsets(Count() - 1); }

void LineManager::fixOffsets(int64_t first, int64_t offset) {
    if (first < 0 || first >= Count()) return;
    lines_[static_cast<size_t>(first)]->setOffset(offset);
    // The following lines are chained again when first looked up.
    validOffsets_ = std::min(validOffsets_, first + 1);
}

TextLinePtr LineManager::getLine(int64_t index) {
    if (index < 0 || index >= Count()) return nullptr;
    ensureOffsets(index);
    return lines_[static_cast<size_t>(index)];
}

int64_t LineManager::getLineNumberForOffset(int64_t offset, int64_t delta) {
    if (offset == 0) return 0;
    if (offset == TextLength() + delta) {
        if (lines_.empty()) return 0;
        return lines_.back()->delimiterLength < 1 ? Count() - 1 : Count();
    }
    return findLineNumberForOffset(offset);
}

int64_t LineManager::findLineNumberForOffset(int64_t offset) {
    if (lines_.empty() || offset < 0) return -1;
    // Chain offsets forward until the valid lines cover the offset.
    ensureOffsets(0);
    while (validOffsets_ < Count() && lines_[static_cast<size_t>(validOffsets_) - 1]->EndOffset() <= offset) {
        ensureOffsets(validOffsets_);
    }
    const auto end = lines_.begin() + validOffsets_;
    const auto after = std::upper_bound(lines_.begin(), end, offset,
                                        [](int64_t value, const TextLinePtr& line) { return value < line->Offset(); });
    return static_cast<int64_t>(after - lines_.begin()) - 1;
}

TextLinePtr LineManager::getLongestLine() {
    if (longestLineIndex_ < 0) return nullptr;
    return getLine(longestLineIndex_);  // null for a record out of range
}

void LineManager::rescanLengths() {
    longestLineIndex_ = -1;
    longestLineLength_ = -1;
    for (int64_t i = 0; i < Count(); ++i) {
        const int64_t length = lines_[static_cast<size_t>(i)]->Length();
        if (length > longestLineLength_) {
            longestLineIndex_ = i;
            longestLineLength_ = length;
        }
    }
    needsLongestRescan_ = false;
    if (longestLineIndex_ >= 0) NotifyMaxLineLengthChanged(longestLineIndex_);
}

void LineManager::relocateLongest(int64_t near) {
    // No line is longer than the record's length: the lines made since the
    // loss were compared with it. So the record's line if it still has that
    // length, or else the first line of that length from near on, is a
    // longest line; only when none is left does the walk measure every line.
    // (A pass over the whole text shrinks one longest line after another:
    // measuring all lines each time would make it quadratic.)
    const int64_t n = Count();
    const int64_t target = longestLineLength_;
    if (longestLineIndex_ >= 0 && longestLineIndex_ < n &&
        lines_[static_cast<size_t>(longestLineIndex_)]->Length() >= target) {
        longestLineLength_ = lines_[static_cast<size_t>(longestLineIndex_)]->Length();
        needsLongestRescan_ = false;
        NotifyMaxLineLengthChanged(longestLineIndex_);
        return;
    }
    if (n == 0) {
        rescanLengths();
        return;
    }
    near = std::clamp<int64_t>(near, 0, n - 1);
    int64_t best = -1, bestLength = -1;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t i = (near + k) % n;
        const int64_t length = lines_[static_cast<size_t>(i)]->Length();
        if (length > bestLength || (length == bestLength && i < best)) {
            best = i;
            bestLength = length;
        }
        if (length >= target) break;
    }
    longestLineIndex_ = best;
    longestLineLength_ = bestLength;
    needsLongestRescan_ = false;
    NotifyMaxLineLengthChanged(longestLineIndex_);
}

void LineManager::setTabWidth(int64_t tabWidth) {
    mTabwidth_ = tabWidth;
    for (const TextLinePtr& line : lines_) line->setTabWidth(tabWidth);
}

}  // namespace vornic::editor

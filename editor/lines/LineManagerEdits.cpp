// Line index: bringing the lines in step after each change of the buffer.
// One typed or deleted character changes one length in place; every other
// edit removes the lines it touched and divides their new text afresh.
// No text changes out of sight: the folds that hide an edited line open
// first, and so does the fold of a line the edit divides afresh or merges
// away (a new line starts shown and unfolded) and any fold that takes an
// edited line. So a fold's extent, counted from its line, only ever moves
// with that line: lines put in or taken out above it shift both ends.
#include <algorithm>
#include <cassert>

#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/buffer/BufferErrors.h"
#include "editor/lines/LineManager.h"

namespace vornic::editor {

namespace {

bool isLineBreak(char32_t c) { return c == U'\r' || c == U'\n'; }

// White space within a line, as the indentation reads a line's lead.
bool isBlank(char32_t c) { return !isLineBreak(c) && CaseMapping::isWhiteSpace(c); }

}  // namespace

void LineManager::replace(int64_t offset, int64_t length, std::string_view text, bool markDirty) {
    replace(offset, length, utf8::toUtf32(text), markDirty);
}

void LineManager::replace(int64_t offset, int64_t length, std::u32string_view text, bool markDirty) {
    if (lines_.empty()) {
        // Lines exist only once the text was set; an index asked to follow
        // an edit before that describes the buffer as it now stands.
        setText(TextLength());
        return;
    }
    if (length < 0) throw OutOfBoundsException(TextLength(), length);
    auto textLength = static_cast<int64_t>(text.size());
    // Nothing put in place of nothing changes no line (and opens no fold).
    if (length == 0 && textLength == 0) return;
    // The buffer cuts a range that runs past the end of the text at the
    // end; so does the index, measuring the old text by its lines.
    if (length > 0 && offset + textLength == TextLength()) {
        const int64_t oldLength = offsetOf(Count() - 1) + lines_.back()->Length();
        length = std::clamp<int64_t>(oldLength - offset, 0, length);
        if (length == 0 && textLength == 0) return;  // nothing was there to remove
    }
    int64_t edited = getLineNumberForOffset(offset, length);
    if (markDirty) LineNeedsIndentation(edited);
    const int64_t countBefore = Count();

    // An edit right after a lone CR may put an LF next to it, joining two
    // delimiters into one: it is rebuilt from the CR on, as the equivalent
    // edit that also replaces the CR by itself.
    bool general = false;
    if (edited >= 1 && edited < Count() && offset > 0 && offsetOf(edited) == offset &&
        lines_[static_cast<size_t>(edited) - 1]->delimiterLength == 1 && textStorage_->charAt32(offset - 1) == U'\r') {
        --edited;
        --offset;
        ++length;
        ++textLength;
        general = true;
    }

    TextLinePtr current = edited >= 0 && edited < Count() ? lines_[static_cast<size_t>(edited)] : nullptr;
    // Deleting one character of a CR+LF, or typing between its CR and LF,
    // leaves delimiters that only a new division describes.
    if (current && current->delimiterLength == 2) {
        const int64_t crAt = offsetOf(edited) + current->Length() - 2;
        if (offset == crAt + 1 || (length > 0 && offset == crAt)) general = true;
    }
    const int64_t number =
        length > 0 && current ? std::min(getNumberOfAffectedLines(edited, offset, length), Count() - edited) : 1;
    if (current) {
        // Only one typed or deleted character inside a line keeps its line
        // object; every other edit divides its lines afresh.
        const bool inPlace =
            !general && number == 1 &&
            ((length == 0 && textLength == 1 && !isLineBreak(text[0])) || (length == 1 && textLength == 0));
        openFoldsForEdit(edited, edited + number - 1, !inPlace);
    }
    bool merged = false;
    std::shared_ptr<HighlightContext> context;
    if (length > 0 && current) {
        const int64_t lineStart = offsetOf(edited);

        const TextLinePtr last = lines_[static_cast<size_t>(edited + number) - 1];
        context = last->Context;
        current->setLength(offsetOf(edited + number - 1) + last->Length() - lineStart);
        current->delimiterLength = last->delimiterLength;
        RemoveLineSlice(edited + 1, edited + number);
        current->InvalidateWords();
        merged = true;
    }

    if (current) {
        if (!general && length == 0 && textLength == 1 && !isLineBreak(text[0])) {
            // One typed character inside a line.
            RemoveLineSymbols(edited, edited);
            current->setLength(current->Length() + 1);
            fixOffsets(edited + 1, offsetOf(edited) + current->Length());
            current->InvalidateWords();
            NotifyLineChangedRange(edited, 1);
            if (longestLineLength_ < current->Length()) {
                longestLineIndex_ = edited;
                longestLineLength_ = current->Length();
                NotifyMaxLineLengthChanged(edited);
            }
        } else if (!general && length == 1 && textLength == 0) {
            // One deleted character, possibly a delimiter after the merge.
            RemoveLineSymbols(edited, edited);
            current->setLength(current->Length() - 1);
            fixOffsets(edited + 1, offsetOf(edited) + current->Length());
            current->InvalidateWords();
            NotifyLineChangedRange(edited, 1);
            if (edited == longestLineIndex_) {
                needsLongestRescan_ = true;
            } else if (longestLineLength_ < current->Length()) {
                // A line that grew by the merge may now be the longest.
                longestLineIndex_ = edited;
                longestLineLength_ = current->Length();
                NotifyMaxLineLengthChanged(edited);
            }
        } else {
            const int64_t lineStart = offsetOf(edited);
            const int64_t newLength = current->Length() - length + textLength;
            holeAt_ = edited;  // rebuilt in its own slot
            removeLine(edited);
            const int64_t created =
                createLines(edited, lineStart, newLength, current->indent(), current->isContinuedFromLine, markDirty);
            assert(created >= 1 && "a rebuilt region always yields a line");
            lines_[static_cast<size_t>(edited)]->AdoptLine(*current);
            const int64_t next = edited + created;
            // Lines put in within or right after a line's leading white
            // space push its text down: the block marks go with that text,
            // to the last line made (Return before a block's first or last
            // line's text leaves no block mark on the line above it, which
            // holds only white space).
            const auto blankUpTo = [&](int64_t end) {
                for (int64_t i = lineStart; i < end; ++i) {
                    if (!isBlank(textStorage_->charAt32(i))) return false;
                }
                return true;
            };
            if (!general && length == 0 && created > 1 && blankUpTo(offset)) {
                const size_t lastBreak = text.find_last_of(U"\r\n");
                const std::u32string_view after = text.substr(lastBreak + 1);
                if (std::all_of(after.begin(), after.end(), isBlank) &&
                    offsetOf(next - 1) == offset + static_cast<int64_t>(lastBreak) + 1) {
                    lines_[static_cast<size_t>(edited)]->HandBlockStateTo(*lines_[static_cast<size_t>(next) - 1]);
                }
            }
            if (newLength != 0) fixOffsets(next, offsetOf(next - 1) + lines_[static_cast<size_t>(next) - 1]->Length());
            if (merged && context) {
                lines_[static_cast<size_t>(edited)]->Context = context;
                NotifyLineChangedRange(edited, 1);
            }
        }
    }

    if (needsLongestRescan_) relocateLongest(edited);
    if (Count() != countBefore) NotifyLineCountChanged();
}

void LineManager::openFoldsForEdit(int64_t first, int64_t last, bool firstRebuilt) {
    // A fold that hides lines hides some line; one whose lines show is counted.
    if (invisibleLines() == 0 && shownFolds_ == 0) return;
    for (int64_t i = first; i <= last; ++i) {
        const TextLine& line = *lines_[static_cast<size_t>(i)];
        if (!line.visible) revealLine(i);
        if (line.folded && (i > first || firstRebuilt)) openFold(i);
    }
    // A fold whose lines show (an unfold around it showed them) may take
    // edited lines, its last line among them: it opens too, so that no
    // fold ever takes lines an edit divided afresh.
    for (int64_t i = first - 1; i >= 0 && shownFolds_ > 0; --i) {
        const TextLine& line = *lines_[static_cast<size_t>(i)];
        if (line.folded && line.foldShown && i + line.foldSpan >= first) openFold(i);
    }
}

int64_t LineManager::getNumberOfAffectedLines(int64_t line, int64_t offset, int64_t length) {
    if (length == 0) return 1;
    const TextLine& l = *lines_[static_cast<size_t>(line)];
    if (l.delimiterLength == 0) return 1;
    const int64_t end = offset + length;
    const int64_t lineEnd = offsetOf(line) + l.Length();
    if (end < lineEnd) return 1;
    if (end == lineEnd) return 2;  // the delimiter goes and the next line joins
    // The line of the end, with the lines still in their old positions.
    return findLineNumberForOffset(end) - line + 1;
}

void LineManager::removeLine(int64_t index) {
    RemoveLineSymbols(index, index);
    if (index == longestLineIndex_) needsLongestRescan_ = true;
    eraseLines(index, index + 1);
}

void LineManager::RemoveLineSlice(int64_t from, int64_t to) {
    if (from < 0) from += Count();
    if (to < 1) to += Count();
    from = std::max<int64_t>(from, 0);
    to = std::min(to, Count());
    if (from >= to) return;
    RemoveLineSymbols(from, to - 1);
    if (longestLineIndex_ >= from && longestLineIndex_ <= to) needsLongestRescan_ = true;
    eraseLines(from, to);
}

}  // namespace vornic::editor

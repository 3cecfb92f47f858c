// Line index: the change messages it posts on the editor's bus, the
// re-indentation range, the attributes records of a character range and
// the dirty marks.
#include <algorithm>

#include "editor/lines/LineManager.h"
#include "editor/support/MessageCenter.h"

namespace vornic::editor {

// The second argument is optional: on a null pointer its key is left out of the message
// altogether, so a receiver can tell "none" from zero.
void LineManager::postInfo(int64_t kind, int64_t first, const int64_t* second) {
    auto message = std::make_shared<Message>(messageType());
    message->AddInfo(Variant(Message::kKindKey), Variant(kind));
    message->AddInfo(Variant(Message::kFirstArgumentKey), Variant(first));
    if (second != nullptr) message->AddInfo(Variant(Message::kSecondArgumentKey), Variant(*second));
    MessageCenter::sendMessage(message);
}

void LineManager::NotifyLineCountChanged() { postInfo(kLineCountChanged, Count(), nullptr); }

void LineManager::NotifyLineChangedRange(int64_t first, int64_t count) {
    // An empty range posts nothing, so marking all lines of an index without lines stays silent.
    if (count <= 0) return;
    postInfo(kLinesChanged, first, &count);
}

void LineManager::NotifyMaxLineLengthChanged(int64_t line) { postInfo(kLongestLineChanged, line, nullptr); }

void LineManager::RemoveLineSymbols(int64_t first, int64_t last) {
    auto removed = std::make_shared<RemovedSymbolLines>();
    // The range is cut to the lines that exist, so a negative first or a last past the end is
    // fine. The message carries the lines themselves, not their indexes, so it still names the
    // right ones if indexes shift before it is delivered.
    for (int64_t i = std::max<int64_t>(first, 0); i <= last && i < Count(); ++i) {
        const TextLinePtr& line = lines_[static_cast<size_t>(i)];
        if (line->hasLineSymbols()) removed->push_back(line);
    }
    if (removed->empty()) return;
    auto message = std::make_shared<Message>(messageType());
    message->AddInfo(Variant(Message::kKindKey), Variant(kLineSymbolsRemoved));
    message->AddInfo(Variant(Message::kFirstArgumentKey), Variant(ObjectRef(std::move(removed))));
    // The rule looks at the span asked for, not at how many lines had symbols.
    if (last - first <= 2) {
        // A span of up to three lines goes out at once: 5 to 7 is sent, 5 to 8 is queued even if
        // one line had symbols.
        MessageCenter::sendMessage(message);
    } else {
        MessageCenter::queueMessage(message);
    }
}

void LineManager::MarkAllLinesAsChanged() { NotifyLineChangedRange(0, Count()); }

void LineManager::LineNeedsIndentation(int64_t line) {
    if (line < 0 || line >= Count()) return;
    // The empty range is first = Count() and last = -1, so the first line marked sets both ends.
    // With 10 lines, marking 4 gives 4..4, and marking 7 then gives 4..7.
    mFirstLineForIndentation_ = std::min(mFirstLineForIndentation_, line);
    mLastLineForIndentation_ = std::max(mLastLineForIndentation_, line);
    lines_[static_cast<size_t>(line)]->NeedsIndentation = true;
}

void LineManager::LineIsIndented(int64_t line) {
    // The range shrinks only from its front: in 4..7, finishing 4 moves the start to 5, while
    // finishing 6 first changes nothing.
    if (line == mFirstLineForIndentation_) mFirstLineForIndentation_ = line + 1;
}

void LineManager::IndentationFinished() {
    mFirstLineForIndentation_ = Count();
    mLastLineForIndentation_ = -1;
}

std::vector<TextLinePtr> LineManager::linesInRange(int64_t offset, int64_t length) {
    std::vector<TextLinePtr> result;
    const int64_t first = getLineNumberForOffset(offset, length);
    if (first < 0 || first >= Count()) return result;
    // Counts from the start of the first line, not from offset. The loop runs on at zero, so a
    // range that ends exactly where a line ends takes the next line too: with offset 4 in a line
    // of length 10 starting at 0, length 6 gives 10, then 0, and a second line is added.
    int64_t remaining = length + offset - offsetOf(first);
    for (int64_t i = first; remaining >= 0 && i < Count(); ++i) {
        result.push_back(lines_[static_cast<size_t>(i)]);
        remaining -= lines_[static_cast<size_t>(i)]->Length();
    }
    return result;
}

TextLineAttributesList LineManager::getAttributesOfLinesInRange(int64_t offset, int64_t length) {
    TextLineAttributesList attributes;
    for (const TextLinePtr& line : linesInRange(offset, length)) attributes.push_back(line->getAttributes());
    return attributes;
}

void LineManager::setAttributesOfLinesInRange(int64_t offset, int64_t length, const TextLineAttributesList& attrs) {
    const std::vector<TextLinePtr> lines = linesInRange(offset, length);
    // Records are matched to lines by position, and a surplus on either side is ignored.
    const size_t n = std::min(lines.size(), attrs.size());
    for (size_t i = 0; i < n; ++i) lines[i]->setAttributes(attrs[i]);
}

void LineManager::clearDirtyLines() {
    for (const TextLinePtr& line : lines_) line->isDirty = false;
}

}  // namespace vornic::editor

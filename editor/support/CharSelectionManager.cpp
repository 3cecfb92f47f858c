// Adding, clearing and querying highlighted ranges over the offset and
// line indexes.
#include "editor/support/CharSelectionManager.h"

#include <algorithm>
#include <stdexcept>

namespace vornic::editor {

uint64_t CharSelectionManager::store(CharSelectionPtr range) {
    const uint64_t seq = nextSeq++;
    Entry& entry = entries.emplace_hint(entries.end(), seq, Entry{std::move(range), 0, {}, {}})->second;
    index(seq, entry);
    return seq;
}

void CharSelectionManager::index(uint64_t seq, Entry& entry) {
    const CharSelection& r = *entry.range;
    entry.offsetKey = r.Offset();
    byOffset[entry.offsetKey] = seq;
    entry.lineIt = byStartLine.emplace(r.StartLine, seq);
    entry.spanIt = spans.insert(r.EndLine - r.StartLine);
}

void CharSelectionManager::unindex(Entry& entry) {
    byOffset.erase(entry.offsetKey);
    byStartLine.erase(entry.lineIt);
    spans.erase(entry.spanIt);
}

void CharSelectionManager::erase(uint64_t seq) {
    auto it = entries.find(seq);
    unindex(it->second);
    entries.erase(it);
}

std::vector<uint64_t> CharSelectionManager::overlapping(int64_t offset, int64_t end) const {
    std::vector<uint64_t> hits;
    auto it = byOffset.lower_bound(offset);
    if (it != byOffset.begin()) {
        auto before = std::prev(it);
        if (entries.at(before->second).range->EndOffset() > offset) hits.push_back(before->second);
    }
    for (; it != byOffset.end() && it->first < end; ++it) hits.push_back(it->second);
    std::sort(hits.begin(), hits.end());
    return hits;
}

void CharSelectionManager::visit(uint64_t seq, CharSelection& n, std::vector<uint64_t>& pieces) {
    Entry& entry = entries.at(seq);
    CharSelection& s = *entry.range;
    const int64_t code = s.OverlapsSelection(n);
    if (code == 0) return;
    if (s.SelectionColor != n.SelectionColor) {
        if (code == 1 || code == 5) {
            // n starts inside s: s keeps the part before n; the rest goes
            // on as a new piece, which a later step cuts or removes.
            auto rest = std::make_shared<CharSelection>(n.Offset(), s.EndOffset() - n.Offset(), n.StartLine,
                                                        s.EndLine, s.SelectionColor);
            rest->LosesFocus = s.LosesFocus;
            rest->Rounded = s.Rounded;
            unindex(entry);
            s.setLength(n.Offset() - s.Offset());
            s.EndLine = n.StartLine;
            index(seq, entry);
            pieces.push_back(store(std::move(rest)));
        } else if (code == 4) {
            // s reaches past n's end: it keeps the part after n.
            unindex(entry);
            const int64_t length = s.EndOffset() - n.EndOffset();
            s.setLength(length);
            s.setOffset(n.EndOffset());
            s.StartLine = n.EndLine;
            index(seq, entry);
        } else {
            erase(seq);  // s lies within n
        }
        return;
    }
    // Same colour: n swallows s.
    const int64_t offset = std::min(s.Offset(), n.Offset());
    const int64_t end = std::max(s.EndOffset(), n.EndOffset());
    n.StartLine = std::min(s.StartLine, n.StartLine);
    n.EndLine = std::max(s.EndLine, n.EndLine);
    n.setOffset(offset);
    n.setLength(end - offset);
    erase(seq);
}

CharSelectionPtr CharSelectionManager::AddSelection(const CharSelectionPtr& range) {
    if (!range) throw std::invalid_argument("CharSelectionManager::AddSelection: no range");
    // A negative length would make no sense of "covers"; refused like 0.
    if (range->Length() <= 0) return nullptr;
    // Only stored ranges that share a position with the new one change.
    // Merging grows it only over positions of a range it overlapped, which
    // no other stored range holds, so no further range comes into play.
    std::vector<uint64_t> pieces;
    for (uint64_t seq : overlapping(range->Offset(), range->EndOffset())) visit(seq, *range, pieces);
    for (size_t i = 0; i < pieces.size(); ++i) visit(pieces[i], *range, pieces);
    store(range);
    return range;
}

void CharSelectionManager::Clear() {
    entries.clear();
    byOffset.clear();
    byStartLine.clear();
    spans.clear();
}

std::vector<CharSelectionPtr> CharSelectionManager::SelectionsForLine(int64_t lineIndex) const {
    std::vector<CharSelectionPtr> result;
    if (entries.empty()) return result;
    // A range holding the line starts at most the longest span before it.
    const int64_t longest = std::max<int64_t>(*spans.rbegin(), 0);
    int64_t from;
    if (__builtin_sub_overflow(lineIndex, longest, &from)) from = INT64_MIN;
    std::vector<uint64_t> seqs;
    for (auto it = byStartLine.lower_bound(from); it != byStartLine.end() && it->first <= lineIndex; ++it)
        if (entries.at(it->second).range->IsLineIndexInRange(lineIndex)) seqs.push_back(it->second);
    std::sort(seqs.begin(), seqs.end());
    result.reserve(seqs.size());
    for (uint64_t seq : seqs) result.push_back(entries.at(seq).range);
    return result;
}

std::vector<CharSelectionPtr> CharSelectionManager::Selections() const {
    std::vector<CharSelectionPtr> result;
    result.reserve(entries.size());
    for (const auto& [seq, entry] : entries) result.push_back(entry.range);
    return result;
}

}  // namespace vornic::editor

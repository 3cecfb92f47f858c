// Bracket matching: the bracket test and the partner searches over the
// three pairs "()", "[]" and "{}". A partner search counts only the pair
// of the bracket given (other kinds, and brackets in comments or quoted
// texts, are not told apart) and walks the gap buffer in place, so its cost
// is the distance to the partner. The two matched-pair hooks have no
// effect: no matched pair is marked in this system.
#include <algorithm>
#include <string>

#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"

namespace vornic::editor {

namespace {

constexpr std::u32string_view kOpening = U"([{";
constexpr std::u32string_view kClosing = U")]}";

// The bracket given as one whole text, looked up in one side of the
// table; npos when it is none of them.
size_t bracketIndex(std::string_view bracket, std::u32string_view side) {
    const std::u32string text = utf8::toUtf32(bracket);
    if (text.size() != 1) return std::u32string_view::npos;
    return side.find(text.front());
}

// Calls visit on the characters of [from, to) in text order (forward) or
// from the last to the first, over the buffer's storage in place (the
// range may lie on both sides of the gap); stops when visit answers true
// and returns the offset of that character, or -1.
template <class Visit>
int64_t walk(const GapBuffer& buffer, int64_t from, int64_t to, bool forward, Visit visit) {
    if (from >= to) return -1;
    const int64_t gap = std::clamp<int64_t>(buffer.gapPosition(), from, to);
    std::u32string_view pieces[2];
    int64_t starts[2] = {from, gap};
    buffer.view32(from, gap - from, pieces[0]);
    buffer.view32(gap, to - gap, pieces[1]);
    if (forward) {
        for (int k = 0; k < 2; ++k)
            for (size_t i = 0; i < pieces[k].size(); ++i)
                if (visit(pieces[k][i])) return starts[k] + static_cast<int64_t>(i);
    } else {
        for (int k = 1; k >= 0; --k)
            for (size_t i = pieces[k].size(); i-- > 0;)
                if (visit(pieces[k][i])) return starts[k] + static_cast<int64_t>(i);
    }
    return -1;
}

}  // namespace

bool CodeEditor::IsBlockChar(std::string_view ch) {
    if (blockCharsPattern.empty()) {
        std::string pattern = "[";
        for (size_t i = 0; i < kOpening.size(); ++i) {
            pattern += '\\';
            utf8::append(pattern, kOpening[i]);
            pattern += '\\';
            utf8::append(pattern, kClosing[i]);
        }
        blockCharsPattern = pattern + "]";
    }
    return matchesRegex(ch, blockCharsPattern);
}

int64_t CodeEditor::NextBlockChar(std::string_view openBracket, int64_t offset, std::string& found) {
    found.clear();
    const size_t i = bracketIndex(openBracket, kOpening);
    if (i == std::u32string_view::npos) return -1;
    found = utf8::encode(kClosing[i]);
    const GapBuffer& buffer = *TextStorage();
    const char32_t open = kOpening[i], close = kClosing[i];
    int64_t depth = 0;
    return walk(buffer, std::max<int64_t>(offset + 1, 0), buffer.Length(), true, [&](char32_t c) {
        if (c == close) {
            if (depth == 0) return true;
            --depth;
        } else if (c == open) {
            ++depth;
        }
        return false;
    });
}

int64_t CodeEditor::PreviousBlockChar(std::string_view closeBracket, int64_t offset, std::string& found) {
    found.clear();
    const size_t i = bracketIndex(closeBracket, kClosing);
    if (i == std::u32string_view::npos) return -1;
    found = utf8::encode(kOpening[i]);
    const GapBuffer& buffer = *TextStorage();
    const char32_t open = kOpening[i], close = kClosing[i];
    int64_t depth = 0;
    return walk(buffer, 0, std::min(offset, buffer.Length()), false, [&](char32_t c) {
        if (c == open) {
            if (depth == 0) return true;
            --depth;
        } else if (c == close) {
            ++depth;
        }
        return false;
    });
}

std::string CodeEditor::Reverse(std::string_view text) {
    std::u32string chars = utf8::toUtf32(text);
    std::reverse(chars.begin(), chars.end());
    return utf8::fromUtf32(chars);
}

void CodeEditor::HighlightOpeningBlock(std::string_view, int64_t) {}

void CodeEditor::HighlightClosingBlock(std::string_view, int64_t) {}

}  // namespace vornic::editor

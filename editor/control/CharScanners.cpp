// The character classes (a pattern's answer for one character, through an
// ASCII table per pattern and the compiled pattern for the rest) and the
// control's scanners and word at the caret, built on them.
#include "editor/control/CharScanners.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>

#include "base/Regex.h"
#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"

namespace vornic::editor {

namespace {

constexpr RegexOptions kScannerOptions{.unicodeClasses = true};

// A pattern with its ASCII answers, filled by the pattern itself.
struct ClassTable {
    std::shared_ptr<const Regex32> regex;
    std::array<bool, 128> ascii{};
};

// Main thread only, as every scanner: the few patterns of the editor stay
// for the program's run.
std::map<std::u32string, ClassTable, std::less<>>& tables() {
    static std::map<std::u32string, ClassTable, std::less<>> t;
    return t;
}

const ClassTable& tableFor(std::u32string_view pattern) {
    auto& all = tables();
    auto it = all.find(pattern);
    if (it != all.end()) return it->second;
    ClassTable table;
    table.regex = Regex32::cached(pattern, kScannerOptions);
    for (char32_t c = 0; c < 128; ++c) {
        const char32_t one[1] = {c};
        table.ascii[c] = table.regex->test(std::u32string_view(one, 1), OnMatchLimit::Raise);
    }
    return all.emplace(std::u32string(pattern), std::move(table)).first->second;
}

}  // namespace

bool CharScanners::matches(std::u32string_view pattern, std::u32string_view text) {
    if (text.size() == 1) return matchesChar(pattern, text.front());
    return Regex32::cached(pattern, kScannerOptions)->test(text, OnMatchLimit::Raise);
}

bool CharScanners::matchesChar(std::u32string_view pattern, char32_t c) {
    const ClassTable& table = tableFor(pattern);
    if (c < 128) return table.ascii[c];
    const char32_t one[1] = {c};
    return table.regex->test(std::u32string_view(one, 1), OnMatchLimit::Raise);
}

void CharScanners::resetForTests() { tables().clear(); }

}  // namespace vornic::editor

// ---- The control's scanners ----
//
// Each walks the text one character at a time from a start offset: the
// forward ones from the character after it, the backward ones from the
// character two before it (the one just before the start is skipped, as
// word moves want), and report a caret position.

namespace vornic::editor {

bool CodeEditor::matchesRegex(std::string_view text, std::string_view pattern) {
    return CharScanners::matches(utf8::toUtf32(pattern), utf8::toUtf32(text));
}

bool CodeEditor::IsAlpha(std::string_view ch) { return matchesRegex(ch, "\\w"); }

bool CodeEditor::IsWhitespace(std::string_view ch) { return matchesRegex(ch, "\\s"); }

namespace {

// The first offset after `offset` whose character satisfies test; the text
// length when none does.
template <class Test>
int64_t scanForward(const GapBuffer& buffer, int64_t offset, int64_t limit, Test test) {
    for (int64_t p = offset + 1; p <= limit - 1; ++p) {
        if (test(buffer.charAt32(p))) return p;
    }
    return limit;
}

// The caret position behind the last character before `offset - 1` that
// satisfies test; 0 when none does.
template <class Test>
int64_t scanBackward(const GapBuffer& buffer, int64_t offset, Test test) {
    for (int64_t p = offset - 1; p > 0; --p) {
        if (test(buffer.charAt32(p - 1))) return p;
    }
    return 0;
}

}  // namespace

int64_t CodeEditor::nextCharInSet(int64_t offset, std::string_view set) {
    const std::u32string pattern = utf8::toUtf32(set);
    const GapBuffer& buffer = *TextStorage();
    return scanForward(buffer, offset, buffer.Length(), [&](char32_t c) { return CharScanners::matchesChar(pattern, c); });
}

int64_t CodeEditor::nextAlpha(int64_t offset) {
    const GapBuffer& buffer = *TextStorage();
    return scanForward(buffer, offset, buffer.Length(), [](char32_t c) { return CharScanners::isWord(c); });
}

int64_t CodeEditor::nextNonAlpha(int64_t offset) {
    const GapBuffer& buffer = *TextStorage();
    return scanForward(buffer, offset, buffer.Length(), [](char32_t c) { return !CharScanners::isWord(c); });
}

int64_t CodeEditor::nextNonWhitespace(int64_t offset, int64_t limit) {
    const GapBuffer& buffer = *TextStorage();
    if (limit < 0) limit = buffer.Length();
    const int64_t end = std::min(limit, buffer.Length());
    const int64_t found = scanForward(buffer, offset, end, [](char32_t c) { return !CharScanners::isWhitespace(c); });
    return found == end ? limit : found;
}

int64_t CodeEditor::previousCharInSet(int64_t offset, std::string_view set) {
    const std::u32string pattern = utf8::toUtf32(set);
    return scanBackward(*TextStorage(), offset, [&](char32_t c) { return CharScanners::matchesChar(pattern, c); });
}

int64_t CodeEditor::previousAlpha(int64_t offset) {
    return scanBackward(*TextStorage(), offset, [](char32_t c) { return CharScanners::isWord(c); });
}

int64_t CodeEditor::previousNonAlpha(int64_t offset) {
    return scanBackward(*TextStorage(), offset, [](char32_t c) { return !CharScanners::isWord(c); });
}

int64_t CodeEditor::previousNonWhitespace(int64_t offset) {
    return scanBackward(*TextStorage(), offset, [](char32_t c) { return !CharScanners::isWhitespace(c); });
}

int64_t CodeEditor::previousLineDelimiter(int64_t offset) {
    // A whole delimiter is compared with one character: a CR+LF document
    // has none that matches, and the scan runs to the start.
    const std::u32string delimiter = utf8::toUtf32(LineDelimiter());
    if (delimiter.size() != 1) return 0;
    return scanBackward(*TextStorage(), offset, [&](char32_t c) { return c == delimiter.front(); });
}

std::optional<TextSegment> CodeEditor::CurrentWord() {
    const std::string stop = utf8::fromUtf32(CharScanners::kWordStop);
    const int64_t start = previousCharInSet(CaretPos() + 1, stop);
    const int64_t end = nextCharInSet(CaretPos() - 1, stop);
    TextSegment word;
    word.setOffset(start);
    word.setLength(end - start);
    return word;
}

}  // namespace vornic::editor

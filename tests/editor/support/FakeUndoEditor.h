// A small editor for the undo tests: a UTF-32 text with its lines and their
// attribute objects, a caret, and a text-change core that records and
// pushes undo records as the editor control's does. Line endings of a
// change are converted to the document's (its first delimiter, LF without
// one) unless the change asks to keep them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/support/UndoManager.h"
#include "editor/support/UndoTarget.h"
#include "editor/support/UndoableDelete.h"
#include "editor/support/UndoableReplace.h"

namespace vornic::editor::testing {

class FakeUndoEditor : public UndoTarget, public std::enable_shared_from_this<FakeUndoEditor> {
public:
    static std::shared_ptr<FakeUndoEditor> make(std::u32string text) {
        auto editor = std::make_shared<FakeUndoEditor>();
        editor->text = std::move(text);
        editor->attrs.resize(editor->lineStarts().size());
        for (auto& a : editor->attrs) a = std::make_shared<TextLineAttributes>();
        return editor;
    }

    std::u32string text;
    int64_t caret = 0;
    int64_t currentEventID = 0;
    UndoManager undo;
    TextLineAttributesList attrs;  // one per line
    // Test switch: convert line endings even where a change asks to keep
    // them, as replays did before they kept their text verbatim.
    bool alwaysConvert = false;

    // The user's edits: a replacement (typing, pasting) and a removal.
    void type(int64_t offset, int64_t length, std::u32string_view s) {
        private_replace(offset, length, s, true, -1, false, false, LineEndings::Convert);
    }
    void backspace() { private_remove(caret - 1, 1, true); }

    std::vector<int64_t> lineStarts() const {
        std::vector<int64_t> starts{0};
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            if (text[i] == U'\r' || text[i] == U'\n') starts.push_back(static_cast<int64_t>(i + 1));
        }
        return starts;
    }
    int64_t lineOf(int64_t offset) const {
        auto starts = lineStarts();
        return static_cast<int64_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    }
    std::u32string lineEnding() const {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\r') return (i + 1 < text.size() && text[i + 1] == U'\n') ? U"\r\n" : U"\r";
            if (text[i] == U'\n') return U"\n";
        }
        return U"\n";
    }
    // The lines a character range touches (the line index's linesInRange):
    // from the line of offset through every line starting at or before its end.
    std::pair<int64_t, int64_t> linesInRange(int64_t offset, int64_t length) const {
        auto starts = lineStarts();
        const int64_t first = lineOf(std::max<int64_t>(offset, 0));
        int64_t last = first;
        while (last + 1 < static_cast<int64_t>(starts.size()) && starts[last + 1] <= offset + length) ++last;
        return {first, last};
    }
    TextLineAttributesList getAttributesOfLinesInRange(int64_t offset, int64_t length) const {
        auto [first, last] = linesInRange(offset, length);
        return TextLineAttributesList(attrs.begin() + first, attrs.begin() + last + 1);
    }

    // UndoTarget
    void Insert(int64_t offset, std::u32string_view s, LineEndings endings) override {
        private_replace(offset, 0, s, true, -1, false, false, endings);
    }
    void private_replace(int64_t offset, int64_t length, std::u32string_view s, bool, int64_t eventID, bool,
                         bool, LineEndings endings) override {
        // Replays with converted endings (alwaysConvert) may aim past the end.
        offset = std::clamp<int64_t>(offset, 0, TextLength());
        length = std::clamp<int64_t>(length, 0, TextLength() - offset);
        std::u32string newText = (endings == LineEndings::Convert || alwaysConvert) ? convert(s) : std::u32string(s);
        std::u32string old = text.substr(offset, length);
        auto record = std::make_shared<UndoableReplace>(weak_from_this(), offset, length, old, newText,
                                                        getAttributesOfLinesInRange(offset, length), caret,
                                                        eventID < 0 ? currentEventID : eventID);
        undo.Push(record);
        apply(offset, length, newText);
        caret = offset + static_cast<int64_t>(newText.size());
    }
    void private_remove(int64_t offset, int64_t length, bool moveCaretBack) override {
        if (length <= 0 || offset < 0 || offset + length > TextLength()) return;
        auto lineAttrs = getAttributesOfLinesInRange(offset, length);
        std::u32string removed = text.substr(offset, length);
        undo.Push(std::make_shared<UndoableDelete>(weak_from_this(), offset, length, removed, lineAttrs, caret,
                                                   currentEventID));
        apply(offset, length, U"");
        if (moveCaretBack) caret = std::max<int64_t>(0, caret - length);
    }
    void setAttributesOfLinesInRange(int64_t offset, int64_t length, const TextLineAttributesList& a) override {
        auto [first, last] = linesInRange(offset, length);
        for (int64_t i = first; i <= last && static_cast<size_t>(i - first) < a.size(); ++i) attrs[i] = a[i - first];
    }
    int64_t TextLength() const override { return static_cast<int64_t>(text.size()); }
    int64_t CaretPos() const override { return caret; }
    void setSelStart(int64_t offset) override { caret = clampCaret(offset, TextLength()); }

private:
    std::u32string convert(std::u32string_view s) const {
        const std::u32string ending = lineEnding();
        std::u32string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') ++i;
            if (s[i] == U'\r' || s[i] == U'\n' || s[i] == U'\x03')
                out += ending;
            else
                out += s[i];
        }
        return out;
    }
    // Replaces the range and rebuilds the touched lines: the first keeps its
    // attributes object, the other rebuilt lines get new ones.
    void apply(int64_t offset, int64_t length, const std::u32string& s) {
        int64_t first = lineOf(offset);
        const int64_t last = lineOf(offset + length);
        const int64_t before = static_cast<int64_t>(lineStarts().size());
        text.replace(offset, length, s);
        const int64_t delta = static_cast<int64_t>(lineStarts().size()) - before;
        // Removing the character between a CR and an LF joins them into one
        // delimiter: the line before the range merges too.
        while (first > 0 && last - first + 1 + delta < 1) --first;
        TextLineAttributesList rebuilt{attrs[first]};
        for (int64_t i = first + 1; i <= last + delta; ++i) rebuilt.push_back(std::make_shared<TextLineAttributes>());
        attrs.erase(attrs.begin() + first, attrs.begin() + last + 1);
        attrs.insert(attrs.begin() + first, rebuilt.begin(), rebuilt.end());
    }
};

}  // namespace vornic::editor::testing

// Shared by the line index tests: a buffer with its index, a receiver that
// records every message the index posts, and the fresh division of a text
// that the lines must always equal.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Utf8.h"
#include "editor/buffer/BufferErrors.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/Scanner.h"
#include "editor/lines/LineManager.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/support/MessageCenter.h"

namespace vornic::editor::testing {

// One message as the editor sees it: kind, key 2, key 3 (0 when absent),
// or the lines of a symbols-removed message.
struct Posted {
    int64_t kind = 0;
    int64_t first = 0;
    int64_t second = 0;
    bool hasSecond = false;
    bool operator==(const Posted&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Posted& p) {
    out << "{" << p.kind << ", " << p.first;
    if (p.hasSecond) out << ", " << p.second;
    return out << "}";
}

inline Posted count(int64_t n) { return {LineManager::kLineCountChanged, n, 0, false}; }
inline Posted changed(int64_t first, int64_t n) { return {LineManager::kLinesChanged, first, n, true}; }
inline Posted longest(int64_t line) { return {LineManager::kLongestLineChanged, line, 0, false}; }
// A line symbols removed message over that many lines.
inline Posted symbols(int64_t lines) { return {LineManager::kLineSymbolsRemoved, lines, 0, false}; }

class Recorder : public MessageReceiver {
public:
    void receiveMessage(const Message& m) override {
        if (m.Kind() == LineManager::kLineSymbolsRemoved) {
            auto removed = std::get<ObjectRef>(m.Info(Variant(int64_t{2}))).as<RemovedSymbolLines>();
            symbolsRemoved.push_back(removed);
            posted.push_back(symbols(static_cast<int64_t>(removed->size())));
            return;
        }
        Posted p;
        p.kind = m.Kind();
        p.first = m.InfoInteger(2);
        p.hasSecond = m.HasInfo(Variant(int64_t{3}));
        p.second = m.InfoInteger(3);
        posted.push_back(p);
    }
    std::vector<Posted> posted;
    std::vector<std::shared_ptr<RemovedSymbolLines>> symbolsRemoved;
};

// (offset, length, delimiter length) of one line.
struct LineShape {
    int64_t offset, length, delimiter;
    bool operator==(const LineShape&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LineShape& s) {
    return out << "(" << s.offset << ", " << s.length << ", " << s.delimiter << ")";
}

// The lines a text divides into, worked out independently of the index.
inline std::vector<LineShape> divide(std::u32string_view text) {
    std::vector<LineShape> lines;
    int64_t start = 0;
    const auto n = static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < n; ++i) {
        if (text[i] == U'\n' || text[i] == U'\r') {
            const int64_t d = text[i] == U'\r' && i + 1 < n && text[i + 1] == U'\n' ? 2 : 1;
            lines.push_back({start, i + d - start, d});
            i += d - 1;
            start = i + 1;
        }
    }
    lines.push_back({start, n - start, 0});
    return lines;
}

// The line ending a text gives: its first delimiter, else the previous one.
inline std::string firstDelimiter(std::u32string_view text, const std::string& previous) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\r') return i + 1 < text.size() && text[i + 1] == U'\n' ? "\r\n" : "\r";
        if (text[i] == U'\n') return "\n";
    }
    return previous;
}

// A block rule: lines pair by the identity of their rule objects only, so
// any fresh pattern object serves.
inline TextLine::Rule makeRule() { return std::make_shared<Scanner>(); }

// A buffer, its index and a recorder registered for the index's messages.
class LinesFixture : public ::testing::Test {
protected:
    LinesFixture() {
        EditorGlobals::resetForTests();
        loop.install();
        MessageCenter::registerForMessage(recorder, lines->messageType());
    }
    ~LinesFixture() override { EditorGlobals::resetForTests(); }

    void setText(std::u32string_view text) {
        buffer->setText32(text);
        lines->setText(buffer->Length());
    }
    // The editor's text-change core: the buffer first, then the index.
    void replace(int64_t offset, int64_t length, std::u32string_view text, bool markDirty = true) {
        buffer->replace32(offset, length, text);
        lines->replace(offset, length, text, markDirty);
    }
    void remove(int64_t offset, int64_t length) {
        if (buffer->remove(offset, length)) lines->remove(offset, length);
    }

    std::vector<LineShape> shapes() {
        std::vector<LineShape> out;
        for (int64_t i = 0; i < lines->Count(); ++i) {
            const TextLinePtr l = lines->getLine(i);
            out.push_back({l->Offset(), l->Length(), l->delimiterLength});
        }
        return out;
    }
    std::vector<Posted> take() {
        std::vector<Posted> out = std::move(recorder->posted);
        recorder->posted.clear();
        return out;
    }

    ManualEventLoop loop;
    std::shared_ptr<GapBuffer> buffer = std::make_shared<GapBuffer>();
    std::shared_ptr<LineManager> lines = std::make_shared<LineManager>(buffer, 4);
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

}  // namespace vornic::editor::testing

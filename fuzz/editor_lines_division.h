// Whether a line index divides a text afresh: a line after each CR, LF or
// CR+LF (the delimiter kept with its line), the last line without one. For
// the targets that hold a line index beside a plain copy of its text.
#pragma once

#include <cstdint>
#include <string>

#include "editor/lines/LineManager.h"

inline bool dividesAfresh(vornic::editor::LineManager& lines, const std::u32string& text) {
    const auto n = static_cast<int64_t>(text.size());
    int64_t start = 0, index = 0;
    bool ok = true;
    auto expect = [&](int64_t length, int64_t delimiter) {
        const vornic::editor::TextLinePtr line = index < lines.Count() ? lines.getLine(index) : nullptr;
        ++index;
        ok = ok && line && line->Offset() == start && line->Length() == length && line->delimiterLength == delimiter;
        start += length;
    };
    for (int64_t i = 0; i < n && ok; ++i) {
        if (text[i] != U'\r' && text[i] != U'\n') continue;
        const int64_t d = text[i] == U'\r' && i + 1 < n && text[i + 1] == U'\n' ? 2 : 1;
        expect(i + d - start, d);
        i += d - 1;
    }
    if (ok) expect(n - start, 0);
    return ok && index == lines.Count();
}

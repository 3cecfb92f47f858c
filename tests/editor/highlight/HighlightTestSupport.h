// Helpers shared by the highlighting tests: the built-in definition, and
// segments rendered as short texts so that expectations read as tables.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Utf8.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/TextPlaceholder.h"

namespace vornic::editor::testing {

inline std::unique_ptr<HighlightDefinition> builtin() {
    auto d = std::make_unique<HighlightDefinition>();
    if (!d->LoadFromXml(builtinHighlightDefinition())) return nullptr;
    return d;
}

// One segment as "text|type|RRGGBB|styles", styles from "b", "i", "u", and
// "/BG" for a background colour; the text with CR as "\r", LF as "\n".
inline std::string describe(std::u32string_view text, const TextSegment& s) {
    std::string t = utf8::fromUtf32(text.substr(static_cast<size_t>(s.Offset()), static_cast<size_t>(s.Length())));
    std::string shown;
    for (char c : t) {
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else {
            shown += c;
        }
    }
    std::string out = shown + "|" + std::to_string(s.Type) + "|" + HighlightDefinition::ColorToText(s.TextColor) + "|";
    if (s.Bold) out += "b";
    if (s.Italic) out += "i";
    if (s.Underline) out += "u";
    if (s.HasBackgroundColor) {
        out += '/';
        out += HighlightDefinition::ColorToText(s.BackgroundColor);
    }
    return out;
}

struct Coloured {
    std::vector<std::string> segments;
    PlaceholderList placeholders;
    std::shared_ptr<HighlightContext> open;
    SegmentList raw;
};

// Colours one line (text as given, the caller's appended CR included).
inline Coloured colour(HighlightDefinition& d, const std::u32string& text,
                       const std::shared_ptr<HighlightContext>& open = nullptr) {
    Coloured c;
    c.open = d.Highlight(text, c.raw, c.placeholders, open);
    for (const TextSegment& s : c.raw) c.segments.push_back(describe(text, s));
    return c;
}

inline std::u32string u32(std::string_view s) { return utf8::toUtf32(s); }

}  // namespace vornic::editor::testing

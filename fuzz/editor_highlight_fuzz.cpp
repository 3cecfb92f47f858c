// Fuzz target: a highlight definition document read from arbitrary bytes,
// written back, and used to colour lines; and arbitrary bytes coloured as
// lines by the built-in definition. Nothing may crash or hang; a pattern the
// engine rejects or a runaway match is a RegexError, and every coloured
// line is covered by its segments exactly, in order, none empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/Utf8.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/TextPlaceholder.h"

namespace {

using namespace vornic;
using namespace vornic::editor;

void check(bool ok) {
    if (!ok) std::abort();
}

// Colours each line of text (split at LF, each given its LF and the CR the
// editor appends), carrying open contexts, and checks the cover.
void colourLines(HighlightDefinition& d, std::string_view text) {
    std::shared_ptr<HighlightContext> open;
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find('\n', from);
        to = to == std::string_view::npos ? text.size() : to + 1;
        std::u32string line = utf8::toUtf32(text.substr(from, to - from));
        line += U'\r';
        SegmentList segments;
        PlaceholderList placeholders;
        try {
            open = d.Highlight(line, segments, placeholders, open);
            d.ScanSymbols(line);
            std::string state;
            BlockRule rule;
            d.IsBlockStart(line, "", state, rule);
            d.IsBlockEnd(line, state, state, rule);
            d.IsLineContinuation(line);
        } catch (const RegexError&) {
            open.reset();
            from = to + 1;
            continue;
        }
        int64_t at = 0;
        size_t placeholder = 0;
        for (const TextSegment& s : segments) {
            check(s.Offset() == at && s.Length() > 0);
            at = s.EndOffset();
            if (s.Type == TextSegment::kPlaceholder) {
                check(placeholder < placeholders.size());
                const TextPlaceholder& p = *placeholders[placeholder++];
                check(p.textRange.Offset() >= p.Offset() && p.textRange.EndOffset() <= p.EndOffset());
            }
        }
        check(at == static_cast<int64_t>(line.size()) && placeholder == placeholders.size());
        from = to + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        // The input is a document, followed by lines after a NUL.
        const size_t cut = input.find('\0');
        const std::string_view document = input.substr(0, cut);
        const std::string_view lines = cut == std::string_view::npos ? "if x // c\n\"s\" 1.5" : input.substr(cut + 1);
        HighlightDefinition d;
        const bool loaded = d.LoadFromXml(document);
        const std::string written = d.ToXML();
        HighlightDefinition again;
        if (again.LoadFromXml(written)) again.ToXML();
        if (loaded) colourLines(d, lines);
    } else {
        static const std::unique_ptr<HighlightDefinition> builtin = [] {
            auto d = std::make_unique<HighlightDefinition>();
            check(d->LoadFromXml(builtinHighlightDefinition()));
            return d;
        }();
        colourLines(*builtin, input);
    }
    return 0;
}

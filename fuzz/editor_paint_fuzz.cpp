// Fuzz target: arbitrary text printed page by page at an arbitrary width
// and page height on the recording graphics, plain or coloured by the
// built-in definition, then painted and listed. Printing must end and draw
// every character that is not a blank exactly once, in order; the listing
// must hold no raw '<' of the text; measuring must not fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/CodeEditorPrinter.h"
#include "editor/paint/RecordingGraphics.h"

namespace {

using namespace vornic;
using namespace vornic::editor;

void check(bool ok) {
    if (!ok) std::abort();
}

HighlightDefinition& builtin() {
    static HighlightDefinition d;
    static bool loaded = d.LoadFromXml(builtinHighlightDefinition());
    check(loaded);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    const int64_t width = 1 + data[0];
    const int64_t height = data[1];
    const bool coloured = data[2] & 1, invisibles = data[2] & 2, numbers = data[2] & 4;
    const int64_t tabWidth = (data[2] >> 3) & 7;
    const std::string text = utf8::sanitize(std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));

    auto buffer = std::make_shared<GapBuffer>();
    buffer->setText(text);
    LineManager lines(buffer, tabWidth);
    lines.setText(buffer->Length());
    if (coloured) {
        std::shared_ptr<HighlightContext> open;
        for (int64_t i = 0; i < lines.Count(); ++i) {
            try {
                open = lines.getLine(i)->Highlight(&builtin(), *buffer, open, Color());
            } catch (const RegexError&) {
                open.reset();
            }
        }
    }

    RecordingGraphics page(10000, 100000);
    page.setTextFont("Andale Mono");
    CodeEditorPrinter printer(&page, *buffer, lines, Color(), invisibles, false);
    printer.PrintPages(0, 0, width, height, true, numbers, nullptr);
    if (!invisibles && !numbers) {
        std::u32string printed, expected;
        for (const auto& s : page.strings()) printed += utf8::toUtf32(s);
        for (char32_t c : utf8::toUtf32(text)) {
            if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r') continue;
            expected += c;
        }
        check(printed == expected);
    }

    RecordingGraphics screen(800, 600);
    for (int64_t i = 0; i < lines.Count(); ++i) {
        TextLine& line = *lines.getLine(i);
        line.Paint(*buffer, screen, 0, 13, Color(), invisibles, 0, 3, true, false);
        check(line.TextWidth(*buffer, screen, invisibles, -1) >= 0);
    }
    // Every '<' of the listings opens one of their own tags.
    for (const std::string& listing : {printer.DrawwikiBlock(false), printer.DrawHTMLBlock(false)}) {
        for (size_t at = listing.find('<'); at != std::string::npos; at = listing.find('<', at + 1)) {
            const std::string_view rest = std::string_view(listing).substr(at);
            bool known = false;
            for (std::string_view tag : {"<span ", "</span>", "<p class=", "<nowiki>", "</nowiki>}}", "<style>",
                                         "</style>", "<div class=", "</div>"})
                known = known || rest.substr(0, tag.size()) == tag;
            check(known);
        }
    }
    return 0;
}

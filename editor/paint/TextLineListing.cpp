// TextLine::HTMLPaint: one line of the code listings as coloured spans.
// The script's text is escaped, so a listing is safe HTML and cannot end
// the wikitext listing's nowiki block.
#include <cstdio>
#include <string>
#include <vector>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/TextLine.h"

namespace vornic::editor {

namespace {

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
}

void appendColor(std::string& out, Color c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", c.red(), c.green(), c.blue());
    out += hex;
}

}  // namespace

std::string TextLine::HTMLPaint(const GapBuffer& buffer, bool displayInvisible, bool /*wrap*/, bool indentVisually) {
    if (words.empty() && Length() >= 1) ParseLine(buffer, Color());
    // Copies: nothing below may see the line's segments change.
    const std::vector<TextSegment> segments = words;
    std::string out;
    for (size_t k = 0; k < segments.size(); ++k) {
        const TextSegment& segment = segments[k];
        const bool blank = segment.Type == TextSegment::kSpace || segment.Type == TextSegment::kTab ||
                           segment.Type == TextSegment::kLineEnd;
        if (blank && !displayInvisible) continue;
        if (indentVisually && k == 0)
            for (int64_t level = 0; level <= indent() - 1; level += 4) out += "&nbsp;";
        out += "<span style=\"color:#";
        appendColor(out, segment.TextColor);
        out += "\">";
        if (segment.Type == TextSegment::kSpace || segment.Type == TextSegment::kTab)
            out += "&nbsp;";
        else if (segment.Type == TextSegment::kLineEnd)
            out += "\u00B6";
        else
            appendEscaped(out, buffer.getText(Offset() + segment.Offset(), segment.Length()));
        out += "</span> ";
    }
    return out;
}

}  // namespace vornic::editor

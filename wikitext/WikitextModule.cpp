// Wiki2HTML: the nowiki split, then for each part the division into lines,
// the table pass, the inline pass, the paragraph rule and the joining of the
// output lines.
#include "WikitextModule.h"

#include "CaselessText.h"
#include "InlineRules.h"
#include "TablePass.h"
#include "base/RunControl.h"
#include "base/Utf8.h"

namespace vornic::WikitextModule {
namespace {

using wikitext::CaselessNeedle;
using wikitext::InlineRules;
using wikitext::TablePass;

constexpr char kEndOfLine = '\n';

// Converts one part of the text, a part with no nowiki passage in it, and
// appends the result to `out`. Each part starts outside a table, its first
// character starts a line, and whether its lines are wrapped in paragraphs
// depends on its own line count.
void convertPart(std::string_view part, InlineRules& inlineRules, std::string& out) {
    if (part.empty()) return;
    const bool multiLine = part.find(kEndOfLine) != std::string_view::npos;
    bool first = true;
    TablePass table([&](std::string& line) {
        if (line.empty()) return;  // not even a paragraph
        inlineRules.apply(line);
        const bool wrap = multiLine && !InlineRules::exemptFromParagraph(line);
        if (!first) out += kEndOfLine;
        first = false;
        if (wrap) out += "<p>";
        out += line;
        if (wrap) out += "</p>";
        yieldPoint();
    });
    size_t start = 0;
    while (true) {
        const size_t stop = part.find(kEndOfLine, start);
        table.take(part.substr(start, stop == std::string_view::npos ? stop : stop - start));
        if (stop == std::string_view::npos) break;
        start = stop + 1;
    }
}

// Cuts out the nowiki passages in a loop: the text before each "<nowiki>" is
// converted on its own, the passage is copied unchanged, and the search goes
// on after its "</nowiki>". An unclosed passage runs to the end of the text.
// (A recursive split would need one stack frame and one copy of the rest of
// the text per passage.)
void convertSplittingNowiki(std::string_view text, InlineRules& inlineRules, std::string& out) {
    static const CaselessNeedle open("<nowiki>");
    static const CaselessNeedle close("</nowiki>");
    size_t start = 0;
    while (true) {
        const CaselessNeedle::Span tag = open.findIn(text, start);
        if (tag.begin == std::string_view::npos) {
            convertPart(text.substr(start), inlineRules, out);
            return;
        }
        convertPart(text.substr(start, tag.begin - start), inlineRules, out);
        const CaselessNeedle::Span closing = close.findIn(text, tag.end);
        if (closing.begin == std::string_view::npos) {
            out.append(text, tag.end);
            return;
        }
        out.append(text, tag.end, closing.begin - tag.end);
        start = closing.end;
        yieldPoint();
    }
}

}  // namespace

std::string Wiki2HTML(std::string_view wikitext, bool splitNowiki) {
    std::string sanitized;
    if (!utf8::isValid(wikitext)) {
        sanitized = utf8::sanitize(wikitext);
        wikitext = sanitized;
    }
    InlineRules inlineRules;
    std::string out;
    out.reserve(wikitext.size() + wikitext.size() / 2);
    if (splitNowiki)
        convertSplittingNowiki(wikitext, inlineRules, out);
    else
        convertPart(wikitext, inlineRules, out);
    return out;
}

}  // namespace vornic::WikitextModule

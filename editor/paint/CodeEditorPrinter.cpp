// CodeEditorPrinter: printing a block of lines page by page with a gutter
// of line numbers, and the HTML and wikitext code listings.
#include "editor/paint/CodeEditorPrinter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/LineManager.h"
#include "editor/lines/TextLine.h"
#include "editor/paint/Graphics.h"

namespace vornic::editor {

namespace {

// The class names here must match the markup below: listingLines writes p.linecode and
// DrawHTMLBlock writes div.vorniccode. The line numbers of a listing come from the CSS counter,
// which goes up by one per p.linecode, not from the C++ code.
constexpr const char* kStyleBlock =
    "<style>\n"
    "div.vorniccode { width:40%;  min-width: 360px; font-family: Monaco, monospace; border: 1px solid lightgray; "
    "padding: 5px; margin: 10px; float: right };\n"
    "table.vorniccode { border-collapse: collapse;} \n"
    "td.linenumber { border-width:0px; font-size:60%; color:lightgray; text-align:right; border-collapse: collapse; "
    "padding-right: 10px;  }\n"
    "p.linecode { border-width: 0px; font-size:80%; line-heigt: 80%; border-collapse: collapse; counter-increment: "
    "line; margin-block-start: 0em; margin-block-end: 0em;  }\n"
    "p.linecode:before { content: counter(line); display: inline-block;  font-size:60%; padding: 0 .5em; "
    "margin-right: .5em; color: #888}\n"
    "</style>\n";

}  // namespace

// A null g_ is accepted: drawBlock then draws nothing and reports line -1, while the two listings
// don't use g at all.
CodeEditorPrinter::CodeEditorPrinter(Graphics* g_, const GapBuffer& buffer, LineManager& lines_, Color defaultColor_,
                                     bool displayInvisible_, bool indentVisually_)
    : g(g_),
      TextStorage(buffer),
      lines(lines_),
      defaultColor(defaultColor_),
      displayInvisible(displayInvisible_),
      indentVisually(indentVisually_) {}

// Starts with an empty carried line, so a call with startRow above 0 lays its first line out
// again. PrintPages calls drawBlock directly to keep that layout from page to page.
PrintPosition CodeEditorPrinter::DrawBlock(int64_t x, int64_t y, int64_t width, int64_t height,
                                           const DataRange* range, bool wrap, bool lineNumbers, int64_t startRow) {
    CarriedLine none;
    return drawBlock(x, y, width, height, range, wrap, lineNumbers, startRow, none);
}

// Returns where printing stopped: {line, 0} when that line is finished, {line, row} when row is
// the next one to print, and {-1, 0} without a Graphics. A range counts lines and its end is
// inclusive, so DataRange(0, 9) prints ten lines.
PrintPosition CodeEditorPrinter::drawBlock(int64_t x, int64_t y, int64_t width, int64_t height,
                                           const DataRange* range, bool wrap, bool lineNumbers, int64_t startRow,
                                           CarriedLine& carried) {
    if (g == nullptr) return {-1, 0};
    const int64_t first = range ? range->Offset() : 0;
    const int64_t last = range ? range->EndOffset() : lines.Count() - 1;
    double baseline = std::trunc(static_cast<double>(y) + g->TextAscent());
    int64_t gutter = 0;
    // Sized for the largest number to be printed, so the text of all lines starts at the same x.
    if (lineNumbers) gutter = static_cast<int64_t>(g->StringWidth(std::to_string(last + 1) + ".") + 4);
    const double th = g->TextHeight();
    // A row fits while its baseline lies in the box and on the page.
    const double bottom = std::min(static_cast<double>(y + height), g->Height());
    for (int64_t i = first; i <= last; ++i) {
        TextLinePtr line = lines.getLine(i);
        if (!line) continue;
        const int64_t skip = i == first ? std::max<int64_t>(startRow, 0) : 0;
        // The first row of a call always prints, so every page progresses.
        int64_t fit = 1;
        // With bottom 100, baseline 12 and a row height of 15, floor(88 / 15) + 1 gives 6 rows, on
        // baselines 12 to 87; a seventh would stand at 102.
        if (baseline <= bottom) fit = static_cast<int64_t>(std::floor((bottom - baseline) / th)) + 1;
        // The line the last page stopped in goes on from there; any other
        // is laid out from its first row.
        const bool goesOn = i == first && carried.cursor && !carried.cursor->Done() && carried.cursor->Row() == skip &&
                            carried.line == line && carried.x == x + gutter && carried.width == width - gutter;
        if (!goesOn) {
            carried.line = line;
            carried.x = x + gutter;
            carried.width = width - gutter;
            carried.cursor.emplace(*line, TextStorage, width - gutter, defaultColor, displayInvisible, wrap,
                                   indentVisually);
        }
        const int64_t rows =
            carried.cursor->Print(*g, static_cast<double>(x + gutter), baseline, skip, fit, skip + fit);
        // A line continued from the page before has skip above 0 and gets no second number.
        if (lineNumbers && skip == 0) {
            // The number stands on the line's first row only.
            const std::string number = std::to_string(i + 1);
            g->setBold(false);
            g->setItalic(false);
            g->setUnderline(false);
            g->setForeColor(Color::fromRGB(136, 136, 136));
            g->DrawString(number, static_cast<double>(x + gutter) - g->StringWidth(number + ".") - 2, baseline);
        }
        const int64_t left = std::max<int64_t>(rows - skip, 0);  // rows of the line still to print
        // A line of 10 rows with 6 fitting returns row 6; the next call starts there, finds 4 left
        // and goes on to the following line.
        if (left > fit) return {i, skip + fit};
        baseline = std::trunc(baseline + th * static_cast<double>(left));
        if (static_cast<double>(y + height) < baseline || baseline > g->Height()) return {i, 0};
    }
    return {last, 0};
}

// Returns the number of pages, at least 1, even when there is no Graphics. newPage runs between
// pages, not before the first, and may be empty.
int64_t CodeEditorPrinter::PrintPages(int64_t x, int64_t y, int64_t width, int64_t height, bool wrap,
                                      bool lineNumbers, const std::function<void()>& newPage) {
    const int64_t last = lines.Count() - 1;
    DataRange range(0, last);
    int64_t pages = 1;
    CarriedLine carried;
    PrintPosition at = drawBlock(x, y, width, height, &range, wrap, lineNumbers, 0, carried);
    // Row 0 on the last line means all is printed, so a text that exactly fills a page brings no
    // blank one after it.
    while (at.line >= 0 && (at.line < last || at.row > 0)) {
        const int64_t next = at.row > 0 ? at.line : at.line + 1;
        range = DataRange(next, last - next);
        if (newPage) newPage();
        ++pages;
        at = drawBlock(x, y, width, height, &range, wrap, lineNumbers, at.row, carried);
    }
    return pages;
}

// Passes fixed settings to HTMLPaint: the printer's own displayInvisible and indentVisually have
// no effect on listings.
std::string CodeEditorPrinter::listingLines() {
    std::string out;
    const int64_t count = lines.Count();
    for (int64_t i = 0; i < count; ++i) {
        TextLinePtr line = lines.getLine(i);
        if (!line) continue;
        out += "<p class=\"linecode\">";
        out += line->HTMLPaint(TextStorage, false, false, true);
    }
    return out;
}

std::string CodeEditorPrinter::DrawHTMLBlock(bool /*lineNumbers*/) {
    std::string out = kStyleBlock;
    out += "<div class=\"vorniccode\">\n";
    out += listingLines();
    out += "</div>\n";
    return out;
}

// Writes no style block, so numbers show only if the page that displays the listing styles
// p.linecode itself.
std::string CodeEditorPrinter::DrawwikiBlock(bool /*lineNumbers*/) {
    std::string out = "{{code|\n<nowiki>";
    out += listingLines();
    out += "</nowiki>}}\n";
    return out;
}

}  // namespace vornic::editor

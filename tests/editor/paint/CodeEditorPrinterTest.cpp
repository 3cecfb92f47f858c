// Printing the text page by page (the block, its gutter, where a page
// stops and the next goes on, a line continued across pages, laid out once
// however many pages it spans) and the HTML and wikitext code listings.
#include "editor/paint/CodeEditorPrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "../highlight/HighlightTestSupport.h"
#include "PaintTestSupport.h"

namespace vornic::editor {
namespace {

using Call = RecordingGraphics::Call;
using testing::Doc;
using testing::monaco;

std::string numbered(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "line" + std::to_string(i) + "\n";
    return text;
}

TEST(CodeEditorPrinterTest, WithoutGraphicsTheBlockIsMinusOne) {
    Doc doc("a\n");
    CodeEditorPrinter printer(nullptr, *doc.buffer, *doc.lines, Color(), false, false);
    EXPECT_EQ(printer.DrawBlock(0, 0, 100, 100, nullptr, true, false).line, -1);
}

TEST(CodeEditorPrinterTest, ARangeCoversOffsetThroughOffsetPlusLength) {
    Doc doc(numbered(10));
    auto g = monaco();
    CodeEditorPrinter printer(&g, *doc.buffer, *doc.lines, Color(), false, false);
    DataRange five(5, 0);
    EXPECT_EQ(printer.DrawBlock(0, 0, 500, 500, &five, true, false), (PrintPosition{5, 0}));
    EXPECT_EQ(g.strings(), (std::vector<std::string>{"line5"}));
    g.calls.clear();
    EXPECT_EQ(printer.DrawBlock(0, 0, 500, 500, nullptr, true, false), (PrintPosition{10, 0}));
    EXPECT_EQ(g.strings().size(), 10u) << "every line, the empty last one drawing nothing";
    DataRange backwards(5, -2);
    g.calls.clear();
    EXPECT_EQ(printer.DrawBlock(0, 0, 500, 500, &backwards, true, false), (PrintPosition{3, 0}));
    EXPECT_TRUE(g.calls.empty());
}

TEST(CodeEditorPrinterTest, TheGutterHoldsGreyNumbersRightAligned) {
    Doc doc(numbered(99));  // 100 lines with the empty last one
    auto g = monaco();
    CodeEditorPrinter printer(&g, *doc.buffer, *doc.lines, Color(), false, false);
    DataRange first(0, 99);
    printer.DrawBlock(7, 5, 500, 30, &first, true, true);
    std::vector<const Call*> s;
    for (const Call& c : g.calls)
        if (c.kind == Call::String) s.push_back(&c);
    ASSERT_GE(s.size(), 4u);
    const double gutter = 40 + 4;  // "100." and 4 px
    EXPECT_EQ(s[0]->text, "line0");
    EXPECT_EQ(s[0]->x, 7 + gutter);
    EXPECT_EQ(s[0]->y, 14) << "the first baseline: y plus the ascent";
    EXPECT_EQ(s[1]->text, "1");
    EXPECT_EQ(s[1]->x, 7 + gutter - 20 - 2);
    EXPECT_EQ(s[1]->color, Color::fromRGB(136, 136, 136));
}

TEST(CodeEditorPrinterTest, APageStopsWhenTheNextBaselineLeavesTheBox) {
    Doc doc(numbered(10));
    auto g = monaco();
    CodeEditorPrinter printer(&g, *doc.buffer, *doc.lines, Color(), false, false);
    // Baselines 9, 22, 35, 48: the line on 48 does not start in a box of 40.
    EXPECT_EQ(printer.DrawBlock(0, 0, 500, 40, nullptr, true, false), (PrintPosition{2, 0}));
    EXPECT_EQ(g.strings().size(), 3u);
    // A box lower than one row still prints its first line.
    g.calls.clear();
    DataRange rest(4, 6);
    EXPECT_EQ(printer.DrawBlock(0, 0, 500, 2, &rest, true, false), (PrintPosition{4, 0}));
    EXPECT_EQ(g.strings(), (std::vector<std::string>{"line4"}));
}

TEST(CodeEditorPrinterTest, RowsPastTheBottomGoOnOnTheNextPage) {
    Doc doc("sho\naa bb cc dd ee ff gg\nend");
    auto g = monaco();
    CodeEditorPrinter printer(&g, *doc.buffer, *doc.lines, Color(), false, false);
    std::vector<std::vector<std::string>> pages(1);
    size_t seen = 0;
    const auto collect = [&] {
        for (; seen < g.calls.size(); ++seen)
            if (g.calls[seen].kind == Call::String) pages.back().push_back(g.calls[seen].text);
    };
    // Rows of 30 px hold "aa ": the long line takes 7 rows; a page holds 2.
    const int64_t count = printer.PrintPages(0, 0, 30, 30, true, false, [&] {
        collect();
        pages.emplace_back();
    });
    collect();
    EXPECT_EQ(count, 5);
    EXPECT_EQ(pages, (std::vector<std::vector<std::string>>{
                         {"sho", "aa"}, {"bb", "cc"}, {"dd", "ee"}, {"ff", "gg"}, {"end"}}));
}

TEST(CodeEditorPrinterTest, RandomPagesPrintEveryLineOnce) {
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const int lines = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < lines; ++i) {
            const int words = static_cast<int>(rng() % 8);
            for (int w = 0; w < words; ++w) text += std::string(1 + rng() % 6, static_cast<char>('a' + w)) + " ";
            text += "\n";
        }
        Doc doc(text);
        auto g = monaco(10000, 10000);
        CodeEditorPrinter printer(&g, *doc.buffer, *doc.lines, Color(), false, false);
        const int64_t width = 5 + static_cast<int64_t>(rng() % 80), height = static_cast<int64_t>(rng() % 60);
        printer.PrintPages(0, 0, width, height, true, false, nullptr);
        std::string printed, expected;
        for (const std::string& s : g.strings()) printed += s;
        for (char c : text)
            if (c != ' ' && c != '\n') expected += c;
        EXPECT_EQ(printed, expected) << "round " << round;
    }
}

// The drawing calls as text by the row they lie on (every call of a row
// lies within its 13 px, baselines 9 px below its top; a clip ends on the
// row it began), with their y within that row, so that the calls of a page
// and those of one tall page compare.
std::vector<std::pair<int64_t, std::string>> byRow(const std::vector<Call>& calls) {
    std::vector<std::pair<int64_t, std::string>> out;
    int64_t row = 0;
    for (const Call& c : calls) {
        std::ostringstream text;
        if (c.kind == Call::Unclip) {
            out.emplace_back(row, "unclip");
            continue;
        }
        row = static_cast<int64_t>(std::floor(c.y / 13));
        text << c.kind << " '" << c.text << "' " << c.x << "," << c.y - 13.0 * static_cast<double>(row) << " "
             << c.width << "x" << c.height << " #" << std::hex << c.color.rgb << std::dec << " b" << c.bold << "i"
             << c.italic << "u" << c.underline;
        out.emplace_back(row, text.str());
    }
    return out;
}

// A line over many pages: bold and coloured words among plain ones, tabs
// wider than a row (clipped on a row of their own), words cut row by row,
// its line end bold and italic. Each page shows the rows that one tall page
// shows, and is left in the style the whole line leaves, as before.
TEST(CodeEditorPrinterTest, ALineOverManyPagesPrintsAsOneTallPageCutIntoPages) {
    struct Case {
        const char* name;
        std::string text;
        int64_t width;
        bool invisibles;
    };
    std::string words, mixed;
    for (int i = 0; i < 400; ++i) words += std::to_string(i * 37) + (i % 3 ? " " : "  ");
    for (int i = 0; i < 60; ++i)
        mixed += std::string(1 + i % 7, static_cast<char>('a' + i % 26)) + (i % 5 ? " " : "\t") +
                 (i % 9 ? "" : std::string(23 + i, 'w') + " ");
    const Case cases[] = {
        {"words", words, 100, false},
        {"one word", std::string(900, 'q'), 70, false},
        {"tabs and cut words, invisibles shown", mixed, 75, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Doc doc(test.text + "\n", 8);
        TextLine& line = doc.line(0);
        line.ParseLine(*doc.buffer, Color());
        line.highlighted = true;
        for (size_t i = 0; i < line.words.size(); i += 4) {
            TextSegment& word = line.words[i];
            word = TextSegment(word.Offset(), word.Length(), word.Type, Color(0x0000CC),
                               i % 8 ? Color(0xFFEE00) : Color(), i % 8 == 0, false, i % 12 == 0);
        }
        TextSegment& end = line.words.back();
        ASSERT_EQ(end.Type, TextSegment::kLineEnd);
        end.Bold = end.Italic = true;

        auto tall = monaco(800, 1e9);
        const int64_t rows =
            line.PrinterPaint(*doc.buffer, tall, 0, 9, test.width, Color(), test.invisibles, true, false);
        std::map<int64_t, std::vector<std::string>> expected;  // by page
        constexpr int64_t kRowsAPage = 8;                      // baselines 9 .. 100 in a box of 100
        for (auto& [row, text] : byRow(tall.calls)) expected[row / kRowsAPage].push_back(text);

        auto page = monaco(800, 100);
        CodeEditorPrinter printer(&page, *doc.buffer, *doc.lines, Color(), test.invisibles, false);
        std::map<int64_t, std::vector<std::string>> printed;
        int64_t at = 0;
        const auto collect = [&] {
            for (auto& [row, text] : byRow(page.calls)) printed[at].push_back(text);
            page.calls.clear();
        };
        const int64_t pages = printer.PrintPages(0, 0, test.width, 100, true, false, [&] {
            collect();
            EXPECT_EQ(page.ForeColor(), tall.ForeColor()) << "page " << at;
            EXPECT_EQ(std::tuple(page.Bold(), page.Italic(), page.Underline()),
                      std::tuple(tall.Bold(), tall.Italic(), tall.Underline()))
                << "page " << at;
            ++at;
        });
        collect();
        EXPECT_EQ(pages, (rows + kRowsAPage - 1) / kRowsAPage);
        EXPECT_GE(pages, 5);
        EXPECT_EQ(printed, expected);
        if (test.invisibles) {
            EXPECT_NE(std::ranges::count(tall.calls, Call::Clip, &Call::kind), 0) << "clipped tabs";
        }
    }
}

// Each page goes on where the last one stopped: printing a line twice as
// long measures about twice as much, not four times (a page that laid the
// line out again from its first row would), for words as for one long word
// cut at every row.
TEST(CodeEditorPrinterTest, PrintingALineMeasuresInStepWithItsLength) {
    const auto measured = [](const std::string& text) {
        Doc doc(text + "\n");
        auto g = monaco(800, 100);
        CodeEditorPrinter printer(&g, *doc.buffer, *doc.lines, Color(), false, false);
        const int64_t pages = printer.PrintPages(0, 0, 100, 100, true, true, [&] { g.calls.clear(); });
        EXPECT_GE(pages, 10);
        return std::pair(g.measuredCharacters, g.measureCount);
    };
    for (const bool words : {true, false}) {
        SCOPED_TRACE(words ? "words" : "one word");
        std::string text;
        while (text.size() < 4000) text += words ? std::to_string(text.size()) + " " : std::string(1, 'x');
        const auto once = measured(text);
        const auto twice = measured(text + text);
        EXPECT_LE(static_cast<double>(twice.first), 2.2 * static_cast<double>(once.first));
        EXPECT_LE(static_cast<double>(twice.second), 2.2 * static_cast<double>(once.second));
    }
}

TEST(CodeEditorPrinterTest, TheHtmlListingEscapesTheScript) {
    Doc doc("a <b> & c\n\tx\n");
    CodeEditorPrinter printer(nullptr, *doc.buffer, *doc.lines, Color(), false, false);
    const std::string html = printer.DrawHTMLBlock(true);
    EXPECT_EQ(html, printer.DrawHTMLBlock(false));
    const std::string expected =
        "<style>\n"
        "div.vorniccode { width:40%;  min-width: 360px; font-family: Monaco, monospace; border: 1px solid "
        "lightgray; padding: 5px; margin: 10px; float: right };\n"
        "table.vorniccode { border-collapse: collapse;} \n"
        "td.linenumber { border-width:0px; font-size:60%; color:lightgray; text-align:right; border-collapse: "
        "collapse; padding-right: 10px;  }\n"
        "p.linecode { border-width: 0px; font-size:80%; line-heigt: 80%; border-collapse: collapse; "
        "counter-increment: line; margin-block-start: 0em; margin-block-end: 0em;  }\n"
        "p.linecode:before { content: counter(line); display: inline-block;  font-size:60%; padding: 0 .5em; "
        "margin-right: .5em; color: #888}\n"
        "</style>\n"
        "<div class=\"vorniccode\">\n"
        "<p class=\"linecode\"><span style=\"color:#000000\">a</span> <span style=\"color:#000000\">&lt;b&gt;</span> "
        "<span style=\"color:#000000\">&amp;</span> <span style=\"color:#000000\">c</span> "
        "<p class=\"linecode\"><span style=\"color:#000000\">x</span> "
        "<p class=\"linecode\">"
        "</div>\n";
    EXPECT_EQ(html, expected);
}

TEST(CodeEditorPrinterTest, TheWikiListingCannotEndItsNowikiBlock) {
    Doc doc("x</nowiki>y");
    CodeEditorPrinter printer(nullptr, *doc.buffer, *doc.lines, Color(), false, false);
    EXPECT_EQ(printer.DrawwikiBlock(false),
              "{{code|\n<nowiki><p class=\"linecode\"><span style=\"color:#000000\">x&lt;/nowiki&gt;y</span> "
              "</nowiki>}}\n");
}

TEST(CodeEditorPrinterTest, SpansFollowColoursInvisiblesAndVisualIndent) {
    auto def = testing::builtin();
    ASSERT_NE(def, nullptr);
    Doc doc("a b\n");
    TextLine& line = doc.line(0);
    EXPECT_EQ(line.HTMLPaint(*doc.buffer, true, false, false),
              "<span style=\"color:#000000\">a</span> <span style=\"color:#000000\">&nbsp;</span> "
              "<span style=\"color:#000000\">b</span> <span style=\"color:#000000\">\u00B6</span> ");
    EXPECT_FALSE(line.showInvisible) << "a listing leaves the line's invisibles setting alone";
    for (auto [indent, spaces] : std::map<int64_t, int>{{0, 0}, {1, 1}, {4, 1}, {16, 4}, {17, 5}}) {
        line.setIndent(indent);
        std::string nbsp;
        for (int i = 0; i < spaces; ++i) nbsp += "&nbsp;";
        EXPECT_EQ(line.HTMLPaint(*doc.buffer, false, false, true).substr(0, nbsp.size() + 5), nbsp + "<span")
            << indent;
    }
    Doc keyword("select x");
    keyword.line(0).Highlight(def.get(), *keyword.buffer, nullptr, Color());
    EXPECT_EQ(keyword.line(0).HTMLPaint(*keyword.buffer, false, false, false),
              "<span style=\"color:#0000CC\">select</span> <span style=\"color:#000000\">x</span> ");
}

}  // namespace
}  // namespace vornic::editor

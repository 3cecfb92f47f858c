// The wikitext converter: every rule of the dialect as one table of text in,
// HTML out; the nowiki split without recursion; addresses that run into
// markup; stopping; bad bytes and pathological lines.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>

#include "base/RunControl.h"
#include "wikitext/WikitextModule.h"

namespace vornic {
namespace {

using WikitextModule::Wiki2HTML;

// Compares the converter's whole output, byte for byte, with expected HTML. The rows of kCases
// feed one loop that converts with the nowiki split on, and the tests after it cover the split
// switched off, bytes that are not UTF-8, very large generated inputs and a stop that is already
// pending. Rows do not build on each other, so one can be added or moved freely. Expected text
// must include side effects of the rules too, such as the two blanks left before some closing cell
// tags.
struct Case {
    // Shown only when a case fails, through SCOPED_TRACE; it plays no part in the conversion.
    const char* name;
    const char* wikitext;
    // The complete result, with no normalising of blanks or line ends. A final LF of the input
    // does not come back: "x\n" gives "<p>x</p>", yet that LF is what makes the line a paragraph.
    const char* html;
};

// Lines are joined with LF, as the interpreter writes them.
const Case kCases[] = {
    // Lines and paragraphs
    {"empty text", "", ""},
    {"single line is never wrapped", "x", "x"},
    {"line with end of line is wrapped", "x\n", "<p>x</p>"},
    {"empty line is dropped", "a\n\nb", "<p>a</p>\n<p>b</p>"},
    {"line of blanks is a paragraph", "a\n   ", "<p>a</p>\n<p>   </p>"},
    {"nothing is escaped", "<b>&amp;\"</b>", "<b>&amp;\"</b>"},
    {"exemption ignores case", "<TD>x\n<Li>y\n<span>", "<TD>x\n<Li>y\n<p><span></p>"},
    {"heading exempt, rule wrapped", "== A ==\n----", "<h2> A </h2>\n<p><hr></p>"},

    // Nowiki passages
    {"nowiki tag ignores case", "<NoWiki>''a''\n* b</nowiki>", "''a''\n* b"},
    {"nowiki with Kelvin sign", "<nowi\u212Ai>''a''</NOWIKI>", "''a''"},
    {"unclosed nowiki runs to the end", "x\ny<nowiki>''a''\n* b", "<p>x</p>\n<p>y</p>''a''\n* b"},
    {"closing tag alone stays", "a</nowiki>b\n", "<p>a</nowiki>b</p>"},
    {"text after passage starts a line", "<nowiki>x</nowiki>== A ==", "x<h2> A </h2>"},
    {"each part converted alone", "''a''<nowiki>''b''</nowiki>''c''", "<i>a</i>''b''<i>c</i>"},
    {"parts have their own line count", "a\n<nowiki>n</nowiki>b", "<p>a</p>nb"},
    {"parts have their own table state", "{|\n<nowiki></nowiki>|}",
     "<table  >\n<p><span class=\"error\"></span></p><span class=\"error\">|}</span>"},
    {"empty passage", "<nowiki></nowiki>", ""},

    // Table pass
    {"table without attributes", "{|", "<table  >"},
    {"third character is skipped", "{|x", "<table   >"},
    {"third character may be multi-byte", "{|\u00e9 x", "<table  x  >"},
    {"row without attributes", "{|\n|-", "<table  >\n<tr  >"},
    {"header cells", "{|\n! a !! b\n|}", "<table  >\n<tr>\n<th>a</th>\n<th>b  </th>\n<p></tr></p>\n<p></table></p>"},
    {"printed table",
     "{| class=\"datatable\" \n|-\n! item !! Unit price\n|-\n| pen || align=\"right\"  | 2.50\n|}\n",
     "<table class=\"datatable\"   >\n<tr  >\n<th>item</th>\n<th>Unit price  </th>\n<p></tr></p>\n<tr  >\n"
     "<td>pen</td>\n<td align=\"right\">2.50</td>\n<p></tr></p>\n<p></table></p>"},
    {"cell with empty attributes", "{|\n|  | x", "<table  >\n<tr>\n<td >x</td>"},
    {"attributes cut at first bar", "{|\n! a | b | c", "<table  >\n<tr>\n<th a>b | c</th>"},
    {"attributes trimmed of Unicode white space", "{|\n| \u00a0k=v\u3000 | \u2003y",
     "<table  >\n<tr>\n<td k=v>y</td>"},
    {"empty cell between separators", "{|\n| a ||  || b", "<table  >\n<tr>\n<td>a</td>\n<td></td>\n<td>b  </td>"},
    {"second cell line joins the row", "{|\n! a\n| b\n|-\n| c",
     "<table  >\n<tr>\n<th>a  </th>\n<td>b  </td>\n<p></tr></p>\n<tr  >\n<td>c  </td>"},
    {"unclosed table stays open", "{|\n|-\n| a", "<table  >\n<tr  >\n<td>a  </td>"},
    {"markers outside a table", "|}\n! x\n|\n|-\n!x",
     "<p><span class=\"error\">|}</span></p>\n<p><span class=\"error\">! x</span></p>\n"
     "<p><span class=\"error\">|</span></p>\n<p><span class=\"error\">|-</span></p>\n<p>!x</p>"},
    {"tables do not nest", "{|\n{|\n\nx\n|}",
     "<table  >\n<p><span class=\"error\">{|</span></p>\n<p><span class=\"error\"></span></p>\n"
     "<p><span class=\"error\">x</span></p>\n<p></table></p>"},
    {"other line inside a row", "{|\n| a\n=x=", "<table  >\n<tr>\n<td>a  </td>\n<p><span class=\"error\">=x=</span></p>"},
    {"markers compared exactly", "{|\n|+ a", "<table  >\n<p><span class=\"error\">|+ a</span></p>"},

    // Emphasis, rules, headings, lists
    {"italic", "''a'' b ''c''", "<i>a</i> b <i>c</i>"},
    {"bold", "'''b'''", "<b>b</b>"},
    {"bold italic", "'''''c'''''", "<b><i>c</i></b>"},
    {"horizontal rule", "----", "<hr>"},
    {"longer rule keeps the rest", "------", "<hr>--"},
    {"rule only at line start", "a ----", "a ----"},
    {"heading 2", "== A ==", "<h2> A </h2>"},
    {"heading 3", "=== A ===", "<h3> A </h3>"},
    {"heading 4", "==== A ====", "<h4> A </h4>"},
    {"one equals sign is text", "= A =", "= A ="},
    {"list item", "* a", "<ul><li> a</li></ul>"},
    {"nested list item", "** a", "<ul><li><ul><li> a</li></ul></li></ul>"},
    {"three stars", "*** a", "<ul><li><ul><li>* a</li></ul></li></ul>"},
    {"list lines are not merged", "* a\n* b", "<ul><li> a</li></ul>\n<ul><li> b</li></ul>"},

    // Addresses and links
    {"address at line start", "http://x.org/a b", "<a href=\"http://x.org/a\">http://x.org/a</a> b"},
    {"address after a blank", "see https://x.org", "see <a href=\"https://x.org\">https://x.org</a>"},
    {"address in capitals", "see HTTP://X.ORG", "see <a href=\"HTTP://X.ORG\">HTTP://X.ORG</a>"},
    {"address after a tab", "a\thttp://x", "a\t<a href=\"http://x\">http://x</a>"},
    {"address opening a cell is not linked", "{|\n| http://x.org", "<table  >\n<tr>\n<td>http://x.org  </td>"},
    {"address ends before list markup", "* see http://x.org",
     "<ul><li> see <a href=\"http://x.org\">http://x.org</a></li></ul>"},
    {"address ends at a bar", "see http://x.org|more", "see <a href=\"http://x.org\">http://x.org</a>|more"},
    {"address ends at a quote", "see http://x.org\"x=1", "see <a href=\"http://x.org\">http://x.org</a>\"x=1"},
    {"address ends in a cell", "{|\n| a http://x.org || b",
     "<table  >\n<tr>\n<td>a <a href=\"http://x.org\">http://x.org</a></td>\n<td>b  </td>"},
    {"labelled address", "see [http://x.org The site]", "see <a href=\"http://x.org\">The site</a>"},
    {"labelled page", "[page.html Home page]", "<a href=\"page.html\">Home page</a>"},
    {"media csv ignores case", "[[Media:Data.CSV]]", "<a href=\"Data.CSV\">Data.CSV</a>"},
    {"media txt", "[[media:notes.txt]]", "<a href=\"notes.txt\">notes.txt</a>"},
    {"image png ignores case", "[[image:a.png]]", "<img src=\"a.png\" width=\"100%\">"},
    {"image jpg", "[[Image:b.JPG]]", "<img src=\"b.JPG\" width=\"100%\">"},
    {"page link", "[[My Page]]", "<a href=\"my_page.html\">My Page</a>"},
    {"page link repeated in other case", "[[Foo]] and [[foo]]",
     "<a href=\"foo.html\">Foo</a> and <a href=\"foo.html\">Foo</a>"},
    {"page link of punctuation", "[[--]]", "<a href=\".html\">--</a>"},
    {"page link name is not expanded", "[[a$1b]]", "<a href=\"a_1b.html\">a$1b</a>"},
    {"page link final sweep", "[[a [[b]] c]]",
     "<a href=\"a_b.html\">a <a href=\"b</a> c.html\">b</a> c</a>"},
    {"unclosed page link is text", "[[a", "[[a"},

    // Error paragraphs and unknown markup
    {"error line", "{{error}}3 Error : Stack empty", "<p class=\"error\">3 Error : Stack empty</p>"},
    {"error line not wrapped again", "x\n{{error}}3 Error", "<p>x</p>\n<p class=\"error\">3 Error</p>"},
    {"error tag ignores case, prefix stays", "ab{{ERROR}}c", "ab<p class=\"error\">c</p>"},
    {"other braces are text", "{{other}}", "{{other}}"},
};

// Many rows pin the order of the inline rules. For "*** a" the two-star rule runs first and
// captures "* a"; the line then starts with "<", so the one-star rule is skipped and the third
// star stays as text. Likewise "'''''c'''''" must meet the five-quote rule before the shorter
// ones, or the nesting of the tags would differ.
TEST(Wiki2HTML, Rules) {
    for (const Case& c : kCases) {
        // Every row fails at the same source line, so the name is needed to tell which one it was.
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(Wiki2HTML(c.wikitext, true), c.html);
    }
}

// With the second argument false the tags have no effect: they come out as written and the quotes
// between them still turn into italics, where true would drop the tags and keep the quotes.
TEST(Wiki2HTML, WithoutNowikiSplitTheTagsAreText) {
    EXPECT_EQ(Wiki2HTML("<nowiki>''a''</nowiki>", false), "<nowiki><i>a</i></nowiki>");
}

TEST(Wiki2HTML, InvalidBytesBecomeReplacementCharacters) {
    // 0xff can occur nowhere in UTF-8, and 0xc3 opens a two-byte character that the end of the
    // text cuts off. Each becomes one U+FFFD, and the quotes right after the first bad byte must
    // still close the italics. When editing the literal, keep hex digits from following \xff,
    // since the escape would absorb them.
    EXPECT_EQ(Wiki2HTML("''a\xff''\n\xc3", true), "<p><i>a\uFFFD</i></p>\n<p>\uFFFD</p>");
}

// Runs fn on a thread whose stack is far too small for one frame per passage.
template <typename Fn>
void onSmallStack(Fn fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 512 KiB shared among 100,000 passages is about 5 bytes for each, so a converter that
    // recursed once per passage would overflow the stack. std::thread offers no way to set this
    // size, hence pthreads.
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    // Captures nothing, so it converts to the plain function pointer that pthread_create takes;
    // the callable travels through the void pointer instead.
    auto body = [](void* arg) -> void* {
        (*static_cast<Fn*>(arg))();
        return nullptr;
    };
    // ASSERT_EQ returns from this helper only, not from the calling test, and it compiles here
    // because the function returns void.
    ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
    // The thread uses fn, which lives in this frame, and whatever fn refers to in the caller.
    // Joining before the return keeps both alive and makes the thread's writes visible to the
    // caller.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(Wiki2HTML, HundredThousandNowikiPassagesOnASmallStack) {
    constexpr int kPassages = 100'000;
    std::string text;
    std::string expected;
    for (int i = 0; i < kPassages; ++i) {
        // No line end anywhere, so no part is wrapped in a paragraph. Each round adds 27
        // characters of input and 13 of expected output, about 2.7 and 1.3 million in all.
        text += "''a''<nowiki>''x''</nowiki>";
        expected += "<i>a</i>''x''";
    }
    std::string html;
    // Capturing by reference is sound because onSmallStack joins the thread before it returns; the
    // comparison then runs on the test's own stack.
    onSmallStack([&] { html = Wiki2HTML(text, true); });
    EXPECT_EQ(html, expected);
}

// Megabyte lines: the match limit that guards against runaway backtracking
// must not cut a real match short, and lines full of half-made markup come
// out as they stand.
TEST(Wiki2HTML, LongLines) {
    // Lower-case ASCII letters pass through the slug unchanged, so the same string serves as both
    // link target and label below.
    const std::string text(1'000'000, 'x');
    EXPECT_EQ(Wiki2HTML("''" + text + "''", true), "<i>" + text + "</i>");
    EXPECT_EQ(Wiki2HTML("[[" + text + "]]", true), "<a href=\"" + text + ".html\">" + text + "</a>");
    std::string open;
    // Each round opens a page link and a labelled address but closes neither. The bare address is
    // not linked either, as it follows "[" rather than white space or the line start.
    for (int i = 0; i < 100'000; ++i) open += "[[a[http://b ";
    // The closing brackets come after a CR, which "." refuses in the rules' patterns, so no
    // opening bracket can reach them and the line must come out unchanged.
    open += "\r]]";
    EXPECT_EQ(Wiki2HTML(open, true), open);
}

TEST(Wiki2HTML, StopRequestEndsTheConversion) {
    // Set before any work starts, so the outcome does not depend on timing. Declared ahead of the
    // scope that refers to it, the flag is also destroyed after it.
    std::atomic<bool> stop{true};
    StopFlagScope scope(stop);
    EXPECT_THROW(Wiki2HTML("a\nb", true), RunStopped);
    // Even a one-letter name must notice the stop, and the exception from the conversion above
    // must not have used up the request.
    EXPECT_THROW(WikitextModule::urltext("a"), RunStopped);
}

}  // namespace
}  // namespace vornic

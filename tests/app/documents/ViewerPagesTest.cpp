// The viewer pages: the help page's headings in order with their levels and
// lists, the About page's version line, the wikitext page, the address.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/documents/ViewerPages.h"

namespace vornic::app {
namespace {

// The pages are built as HTML strings and checked as text, without a viewer. Headings are compared
// as one ordered list, while words and groups are looked up one by one in their bold markup.
// Expected strings are therefore written as they stand in the HTML, with entities such as &lt; for
// the operators.
TEST(ViewerPagesTest, TheHelpPageHasItsHeadingsInOrder) {
    const QString page = SyntaxHelpPage();
    ASSERT_TRUE(page.startsWith("<html>\n<body>\n<h3>Syntax of the Vornic Language</h3>\n"));
    EXPECT_TRUE(page.endsWith("</body>\n</html>\n"));
    // Each row is the heading's level and its text, in page order.
    const char* headings[][2] = {
        {"3", "Syntax of the Vornic Language"}, {"4", "Relation"}, {"4", "Tuples"}, {"4", "Values"},
        {"4", "Names"}, {"4", "Expressions"}, {"4", "Functions"}, {"3", "Instructions"},
        {"4", "Create a relation"}, {"4", "Relational operators"}, {"4", "Other operators"},
        {"4", "Stack operators"}, {"4", "Global operators"}, {"4", "Output"}, {"4", "Custom programs"},
        {"4", "Custom functions"}, {"4", "Custom aggregator"}, {"4", "Execution control"},
    };
    QStringList found;
    // The back reference \1 makes the closing tag match the opening level. The text may hold no
    // "<", so a heading with markup inside is not matched and shows up as missing from the list.
    const QRegularExpression heading("<h([34])>([^<]*)</h\\1>");
    for (auto it = heading.globalMatch(page); it.hasNext();) {
        const auto m = it.next();
        found << m.captured(1) + " " + m.captured(2);
    }
    QStringList wanted;
    for (auto& h : headings) wanted << QString(h[0]) + " " + h[1];
    // Comparing whole lists catches a missing, an added and a moved heading alike.
    EXPECT_EQ(found, wanted);
}

TEST(ViewerPagesTest, TheHelpPageListsTheWordsAndGroups) {
    const QString page = SyntaxHelpPage();
    const char* bold[] = {"+ - * /", "div mod", "&lt; &lt;= = != &gt;= &gt;", ".",
                          "&lt;&lt; &lt;== == !== &gt;== &gt;&gt;", "regex", "and or xor not true false",
                          "abs ceil floor ln log sqrt pow(x,y) rnd() round", "cos sin tan",
                          "lower pad(t,length) regexreplace(t,pattern,new) replace(t,old,new) substr(t,i,l) trim upper urltext",
                          "sqltoseconds secondstosql"};
    // A group is either a whole list item or follows a label that ends in a colon.
    for (const char* b : bold) EXPECT_TRUE(page.contains(QString("<li><b>%1</b>").arg(b)) ||
                                           page.contains(QString(": <b>%1</b>").arg(b))) << b;
    // The search includes both bold tags, so "end data" in bold does not satisfy the entry "data".
    for (const char* word : {"relation", "insert", "data", "end data", "read", "import", "write", "select", "project",
                             "inline", "rollup", "rename", "extend", "parse", "join", "natural", "cross",
                             "difference", "union", "intersection", "assert all", "assert exists", "assert unique",
                             "deserialize", "format", "limit", "order", "serialize", "dup", "pop", "swap", "stop",
                             "compile", "set", "print", "template", "echo", "program", "end program", "run",
                             "function", "end function", "result", "aggregator", "end aggregator", "elem", "init",
                             "if", "else", "end if", "while", "end while", "beep", "include"})
        EXPECT_TRUE(page.contains(QString("<b>%1</b>").arg(word))) << word;
    EXPECT_TRUE(page.contains("folder of the Vornic document"));
    EXPECT_FALSE(page.contains("Quenda"));
    // A paragraph broken over two source lines would fail here, because its second line starts
    // with text.
    for (const QString& line : page.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith('<')) << "every line is markup: " << line.toStdString();
}

TEST(ViewerPagesTest, TheAboutPage) {
    const QString page = AboutPage();
    // The version is spelled out, so raising it means changing this line too.
    ASSERT_TRUE(page.startsWith("<html>\n<body>\n<h4>Vornic</h4>\n<p>Version 1.0.0b8\n"));
    EXPECT_TRUE(page.endsWith("</body>\n</html>\n"));
    // Only paragraphs that begin a line are counted, and the version line is the first of them: 1
    // + 5 = 6.
    EXPECT_EQ(page.count("\n<p>"), 6) << "the version line and five paragraphs";
}

TEST(ViewerPagesTest, TheWikitextPageKeepsItsHtml) {
    EXPECT_EQ(WikitextPage(""), "<html><body><pre></body></html>");
    // The bytes C3 A9 must come out as one character, so the input is read as UTF-8. The tags and
    // the ampersand pass through unescaped.
    EXPECT_EQ(WikitextPage("a <b>b</b> & \xC3\xA9"), QString::fromUtf8("<html><body><pre>a <b>b</b> & \xC3\xA9</body></html>"));
}

TEST(ViewerPagesTest, TheDocumentationAddress) {
    const QUrl url = DocumentationUrl();
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.path(), "/vornic-doc");
}

}  // namespace
}  // namespace vornic::app

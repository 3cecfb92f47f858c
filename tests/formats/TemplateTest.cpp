// Text templates: the example's sections and outputs, the section rules,
// groups as headers and footers, placeholders and formats, progress, and
// the cap on output that placeholders inside values could blow up.
#include <gtest/gtest.h>

#include "formats/ColumnFormats.h"
#include "formats/RelationText.h"
#include "formats/Template.h"
#include "tests/relation/RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::ProgressRecorder;
using testing::Rows;

const std::string kExample =
    "Ignored{{first}}({{group country}}[{{country}}:{{each}}{{city}},{{group}}]{{last}}){{end}}ignored";

TEST(TemplateSections, TheExample) {
    const std::vector<TemplateSection> expected{
        {"first", "("},         {"group country", "[{{country}}:"}, {"each", "{{city}},"},
        {"group country", "]"}, {"last", ")"},                      {"end", "ignored"},
    };
    EXPECT_EQ(TemplateSections(kExample), expected);
}

TEST(TemplateSections, TagsAndTexts) {
    using S = std::vector<TemplateSection>;
    EXPECT_EQ(TemplateSections("no tags {{x}}"), S{});
    EXPECT_EQ(TemplateSections("{{group}}a{{group  x }}b{{group}}c"),
              (S{{"", "a"}, {"group  x ", "b"}, {"group  x ", "c"}}));
    // Blanks inside the braces make no section tag; a stray "{{" joins the
    // tag after it; the last text keeps its white space.
    EXPECT_EQ(TemplateSections("{{each}}\n a {{ each}} {{ {{last}} b \n"),
              (S{{"each", "\n a {{ each}} {{ {{last}} b \n"}}));
    EXPECT_EQ(TemplateSections("{{first}} x {{each}}{{ y"), (S{{"first", "x"}, {"each", "{{ y"}}));
}

struct Country {
    Rows rows;
    std::string text;
};

TEST(ToTemplate, TheExampleOutputs) {
    const Country cases[] = {
        {{{"FR", "Paris"}, {"FR", "Lyon"}, {"IT", "Rome"}}, "([FR:Paris,Lyon,][IT:Rome,])"},
        {{{"FR", "Paris"}, {"IT", "Rome"}, {"FR", "Lyon"}}, "([FR:Paris,][IT:Rome,][FR:Lyon,])"},
    };
    for (const Country& c : cases) EXPECT_EQ(ToTemplate(makeRelation("country,city", c.rows), kExample), c.text);
}

TEST(ToTemplate, Sections) {
    struct Case {
        std::string header;
        Rows rows;
        std::string text;
        std::string out;
    };
    const Rows one{{"1", "x"}};
    const Rows three{{"1", "x"}, {"2", "y"}, {"3", "z"}};
    const Case cases[] = {
        {"a,b", {}, "{{first}}F{{each}}E{{last}}L", ""},
        {"a,b", three, "plain {{a}} text", ""},
        {"a,b", one, "drop{{each}} {{a}}{{b}} \n", " 1x \n"},
        {"a,b", three, "{{each}}{{a}}{{end}}gone{{each}}-", "1-2-3-"},
        {"a,b", one, "{{last}}L{{group a}}H{{each}}E{{group b}}F{{first}}S", "LHEFS"},
        {"a,b", three, "{{first}}<{{each}}{{a}}{{last}}>", "<123>"},
        {"a,b", three, "{{last}}L{{each}}{{a}}", "12L3"},
        {"a,b", three, "{{each}}[{{a}}{{group b}}/{{each}}]", "[1/][2/][3/]"},
        {"a,b", three, "{{each}}{{c}}{{ a}}{{a }}|", "{{c}}{{ a}}{{a }}|{{c}}{{ a}}{{a }}|{{c}}{{ a}}{{a }}|"},
        {"first,b", one, "{{each}}{{first}}{{b}}", "x"},  // "first" reads as a section tag
        {"a,b", {{"{{b}}", "x"}}, "{{each}}{{a}}", "x"},   // a later column is filled in turn
        {"a,b", {{"x", "{{a}}"}}, "{{each}}{{b}}", "{{a}}"},  // an earlier one is not
        {"a,b", three, "{{group}}G{{each}}{{a}}", "123"},
        {"a,b", three, "{{group c}}G{{each}}{{a}}{{group c}}H", "123"},
        {"a,b", three, "{{each}}{{a}}{{ {{b}}", "1{{ x2{{ y3{{ z"},
        {"a,b", three, "{{first}}{{a}} {{each}}", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToTemplate(makeRelation(c.header, c.rows), c.text), c.out) << c.text;
    }
}

TEST(ToTemplate, GroupsByColumnAsHeadersAndFooters) {
    const Relation r = makeRelation("region,country,city", {{"EU", "FR", "Paris"},
                                                            {"EU", "FR", "Lyon"},
                                                            {"EU", "IT", "Rome"},
                                                            {"AS", "IT", "Nara"}});
    // Each group tag looks at its own column: the inner header and footer
    // come only where the inner value changes, whatever the outer one does.
    EXPECT_EQ(ToTemplate(r, "{{group region}}<{{region}}>{{group country}}({{country}}){{each}}{{city}} "
                            "{{group country}}/{{country}}{{group region}}</{{region}}>"),
              "<EU>(FR)ParisLyon/FR(IT)Rome</EU><AS>Nara/IT</AS>");
}

TEST(ToTemplate, AGroupTagSkipsRowsThatLackItsColumn) {
    // Rows read from JSON lack the members their objects lack: such a row
    // has no field of the group's column, so it emits neither a header nor
    // a footer of that group, unless a format gives every row the column.
    Relation r;
    AssignJSON(r, R"([[{"k": "a", "g": "1"}, {"k": "b"}, {"k": "c", "g": "1"}]])");
    const std::string text = "{{group g}}<{{g}}>{{each}}{{k}}{{group g}}</>";
    EXPECT_EQ(ToTemplate(r, text), "<1>a</>b<1>c</>");
    Format1(r, "g \"%d\"");
    EXPECT_EQ(ToTemplate(r, text), "<1>a</><0>b</><1>c</>");
}

TEST(ToTemplate, FormattedColumnsShowTheirFormatsInPlaceholdersAndGroups) {
    Relation r = makeRelation("k,v", {{"a", "1.04"}, {"b", "0.96"}, {"c", "abc"}, {"d", "2x"}});
    Format1(r, "v \"%.1f\"");
    EXPECT_EQ(ToTemplate(r, "{{group v}}[{{v}}:{{each}}{{k}}{{group v}}]"), "[1.0:ab][0.0:c][2.0:d]");
    // An empty format is a pattern too: it shows every value as nothing.
    Format1(r, "v \"\"");
    EXPECT_EQ(ToTemplate(r, "{{each}}{{k}}={{v}};"), "a=;b=;c=;d=;");
}

TEST(ToTemplate, ReportsProgressInTwoHalves) {
    for (int rows : {4001, 4002, 8001}) {
        Rows values;
        for (int i = 0; i < rows; ++i) values.push_back({std::to_string(i)});
        Relation r = makeRelation("a", values);
        auto recorder = std::make_shared<ProgressRecorder>();
        r.Notifier = recorder;
        ToTemplate(r, "{{each}}.");
        const std::vector<std::vector<int64_t>> expected{{}, {0, 49, 50, 99}, {0, 24, 49, 50, 74, 99}};
        EXPECT_EQ(recorder->calls, expected[rows == 4001 ? 0 : rows == 4002 ? 1 : 2]) << rows;
    }
}

TEST(ToTemplate, PlaceholdersInsideValuesCannotGrowTheOutputWithoutBound) {
    // Each column's value holds 100 placeholders of the next: 100^5 copies.
    std::vector<std::string> values;
    for (char c = 'a'; c <= 'f'; ++c) {
        std::string v;
        for (int k = 0; k < 100; ++k) v += c == 'f' ? std::string("x") : "{{" + std::string(1, static_cast<char>(c + 1)) + "}}";
        values.push_back(v);
    }
    const Relation r = makeRelation("a,b,c,d,e,f", {values});
    EXPECT_EQ(testing::raised([&] { ToTemplate(r, "{{each}}{{a}}"); }).number, errnum::kTooLarge);
}

}  // namespace
}  // namespace vornic

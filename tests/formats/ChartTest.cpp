// The chart tag: the example tags, the rules of kind and options, the series
// field's shapes and the errors.
#include <gtest/gtest.h>

#include <cmath>

#include "expression/builtins/SharedRandom.h"
#include "formats/Chart.h"
#include "tests/relation/RelationTestSupport.h"

namespace vornic {
namespace {

using testing::makeRelation;
using testing::raised;
using testing::Raised;

// The id that the next draw of the shared generator gives after seed.
std::string idAfter(uint64_t seed) {
    SharedRandom::seed(seed);
    return "chart" + std::to_string(static_cast<int64_t>(std::floor(SharedRandom::next() * 1e6)));
}

std::string chart(const Relation& r, std::string_view spec, uint64_t seed = 7) {
    SharedRandom::seed(seed);
    return ToChart(r, spec);
}

TEST(ToChart, TheExampleTags) {
    const Relation r = makeRelation("month,sales,costs", {{"Jan", "10", "7"}, {"Feb", "12", "9"}});
    const std::string id = idAfter(7);
    EXPECT_EQ(chart(r, "bar x: 1"), "{{chart|" + id + "|Bar|[\"Jan\",\"Feb\"]| [ [10,12],  [7,9]]|x: 1}}");
    EXPECT_EQ(chart(r, "pie"), "{{chart|" + id + "|Pie|[\"Jan\",\"Feb\"]| [10,12]|}}");
    EXPECT_EQ(chart(r, ""), "{{chart|" + id + "|Line|[\"Jan\",\"Feb\"]| [ [10,12],  [7,9]]|}}");
}

TEST(ToChart, SpecificationAndSeries) {
    struct Case {
        std::string header;
        testing::Rows rows;
        std::string spec;
        std::string afterId;  // the tag after "{{chart|<id>"
    };
    const Case cases[] = {
        {"m,v", {{"a", "1"}}, "   ", "|Line|[\"a\"]| [ [1]]|   }}"},
        {"m,v", {{"a", "1"}}, " line ", "|Line|[\"a\"]| [ [1]]|}}"},
        {"m,v", {{"a", "1"}}, "bar   wide  x", "|Bar|[\"a\"]| [ [1]]|  wide  x}}"},
        {"m,v", {{"a", "1.50"}}, "sCATTER", "|Scatter|[\"a\"]| [ [1.50]]|}}"},
        {"m", {{"a"}, {"b"}}, "bar", "|Bar|[\"a\",\"b\"]| []|}}"},
        {"m,v", {{"a\"b", "1|2"}}, "Pie", "|Pie|[\"a\"b\"]| [ [1|2]]|}}"},  // only "pie" is a pie
    };
    for (const Case& c : cases) {
        const std::string tag = chart(makeRelation(c.header, c.rows), c.spec);
        EXPECT_EQ(tag, "{{chart|" + idAfter(7) + c.afterId) << c.spec;
    }
}

TEST(ToChart, IdsAreDrawnFromTheSharedGenerator) {
    const Relation r = makeRelation("m,v", {{"a", "1"}});
    for (uint64_t seed : {1u, 2u, 3u}) {
        const std::string tag = chart(r, "", seed);
        EXPECT_EQ(tag.substr(0, tag.find("|Line")), "{{chart|" + idAfter(seed));
    }
}

TEST(ToChart, NoValues) {
    const Raised none{"Chart no values", 987};
    EXPECT_EQ(raised([] { ToChart(Relation(), "bar"); }), none);
    EXPECT_EQ(raised([] { ToChart(makeRelation("m,v", {}), "bar"); }), none);
    // A pie over a single column has no series to show.
    EXPECT_EQ(raised([] { ToChart(makeRelation("m", {{"a"}}), "pie"); }), none);
}

}  // namespace
}  // namespace vornic

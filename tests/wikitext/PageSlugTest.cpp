// The page-name slug of page links.
#include <gtest/gtest.h>

#include "wikitext/WikitextModule.h"

namespace vornic {
namespace {

TEST(PageSlug, Names) {
    struct Case {
        const char* name;
        const char* slug;
    };
    const Case cases[] = {
        {"", ""},
        {"My Page", "my_page"},
        {"\u00c4pfel", "aepfel"},
        {"Cr\u00e8me br\u00fbl\u00e9e", "creme_brulee"},
        {"Sales, Q3", "sales_q3"},
        {"a - b", "a_b"},
        {"(Notes)", "notes"},
        {"\u00c1ngel", "ngel"},  // "á" is not folded
        {"--", ""},
        {"\u00c0\u00c2\u00c3 \u00d1\u00dc\u0178", "aaa_nuey"},
        {"\u00cd\u00cc\u00ce\u00cf \u00d3\u00d2\u00d4\u00d5 \u00da\u00d9\u00db \u00c9\u00c8\u00ca\u00cb \u00d6",
         "iiii_oooo_uuu_eeee_oe"},
        {"Stra\u00dfe \u00e5 \u00e7 \u00fd", "stra_e"},
        {"R2D2 x9", "r2d2_x9"},
        {"e\u0301t\u00e9", "e_te"},  // a combining accent is another character
        {"\u0130stanbul", "i_stanbul"},  // full lower-casing: "i" and a combining dot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WikitextModule::urltext(c.name), c.slug);
    }
}

}  // namespace
}  // namespace vornic

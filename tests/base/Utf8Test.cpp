// The UTF-8 rule's validity check: long ASCII runs are skipped in blocks, so
// a bad byte is looked for at every place inside and after a block.
#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

namespace vornic {
namespace {

TEST(Utf8, IsValidFindsABadByteAnywhere) {
    const std::string ascii(21, 'a');
    EXPECT_TRUE(utf8::isValid(ascii));
    EXPECT_TRUE(utf8::isValid(""));
    for (size_t at = 0; at <= ascii.size(); ++at) {
        for (const std::string bad : {"\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF"}) {
            std::string text = ascii;
            text.insert(at, bad);
            EXPECT_FALSE(utf8::isValid(text)) << at;
            EXPECT_EQ(utf8::sanitize(text).find('\xFF'), std::string::npos);
        }
        for (const std::string good : {"\xC3\xB6", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}) {
            std::string text = ascii;
            text.insert(at, good);
            EXPECT_TRUE(utf8::isValid(text)) << at;  // U+FFFD written out is valid
        }
    }
}

}  // namespace
}  // namespace vornic

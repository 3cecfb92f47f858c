// Text segments and placeholders: construction, cloning, splitting and the
// placeholder's strict range test.
#include <gtest/gtest.h>

#include <stdexcept>

#include "editor/highlight/TextPlaceholder.h"
#include "editor/lines/TextSegment.h"

namespace vornic::editor {
namespace {

TEST(TextSegment, ConstructionAndBackground) {
    const TextSegment empty;
    EXPECT_EQ(empty.Offset(), 0);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.Type, TextSegment::kText);
    EXPECT_EQ(empty.Width, -1);
    EXPECT_FALSE(empty.HasBackgroundColor);
    EXPECT_EQ(empty.lastFont(), "");
    EXPECT_EQ(empty.lastSize(), 0);
    // A background of 0 means none, so plain black cannot be one. The other two values set a
    // single bit at either end of the colour, so that a test of only one channel would fail.
    for (uint32_t bg : {0x000000u, 0x000001u, 0x010000u}) {
        const TextSegment s(3, 4, TextSegment::kSpace, Color(0x112233), Color(bg), true, false, true);
        EXPECT_EQ(s.HasBackgroundColor, bg != 0) << bg;
        EXPECT_EQ(s.EndOffset(), 7);
        EXPECT_TRUE(s.Bold);
        EXPECT_FALSE(s.Italic);
        EXPECT_TRUE(s.Underline);
    }
}

TEST(TextSegment, CloneAndSplit) {
    TextSegment s(5, 10, TextSegment::kText, Color(0x010203), Color(0x040506), false, true, false);
    s.Width = 42;
    s.setMeasuredWith("Mono", 12);
    auto copy = s.Clone();
    EXPECT_EQ(copy->Width, 42);
    EXPECT_EQ(copy->lastFont(), "Mono");
    EXPECT_EQ(copy->lastSize(), 12);
    // Changes the copy after its width and font key were checked, to show that the original keeps
    // its own offset and style.
    copy->setOffset(0);
    copy->Bold = true;
    EXPECT_EQ(s.Offset(), 5);
    EXPECT_FALSE(s.Bold);

    struct Row {
        int64_t at;
        int64_t firstLength, restOffset, restLength;
    };
    // The segment covers 5 to 14. Split at 4 it keeps four characters, and the rest starts at 9
    // with six. At 0 and at 10 one part is empty, but a rest is returned all the same.
    for (const Row& row : {Row{4, 4, 9, 6}, Row{0, 0, 5, 10}, Row{10, 10, 15, 0}}) {
        TextSegment t = s;
        auto rest = t.SplitAtLength(row.at);
        EXPECT_EQ(t.Offset(), 5);
        EXPECT_EQ(t.Length(), row.firstLength);
        EXPECT_EQ(rest->Offset(), row.restOffset);
        EXPECT_EQ(rest->Length(), row.restLength);
        // The width of 42 was measured for the whole segment and fits neither part, so both have
        // to be measured again.
        EXPECT_EQ(t.Width, -1);
        EXPECT_EQ(rest->Width, -1);
        EXPECT_EQ(rest->TextColor, s.TextColor);
    }
}

// Offsets and lengths are kept in 32 bits: the largest value is kept, a
// larger one refused, never cut.
TEST(TextSegment, OffsetsAndLengthsPastThirtyTwoBitsAreRefused) {
    constexpr int64_t kMax = TextSegment::kMaxLength;
    // The end is computed as offset plus length, and here it lands exactly on the largest value.
    const TextSegment widest(kMax - 1, 1, TextSegment::kText, Color(), Color(), false, false, false);
    EXPECT_EQ(widest.EndOffset(), kMax);
    // Negative values are kept as they are and not refused: the end of this one is -5 plus -3, or
    // -8.
    const TextSegment negative(-5, -3, TextSegment::kText, Color(), Color(), false, false, false);
    EXPECT_EQ(negative.Offset(), -5);
    EXPECT_EQ(negative.Length(), -3);
    EXPECT_EQ(negative.DebugDescription(), "[-5,-8[");
    EXPECT_THROW(TextSegment(kMax + 1, 0, TextSegment::kText, Color(), Color(), false, false, false),
                 std::length_error);
    EXPECT_THROW(TextSegment(0, kMax + 1, TextSegment::kText, Color(), Color(), false, false, false),
                 std::length_error);
    TextSegment s(0, 4, TextSegment::kText, Color(), Color(), false, false, false);
    // Both setters refuse before they store anything, so the segment still has offset 0 and length
    // 4 afterwards.
    EXPECT_THROW(s.setOffset(INT64_MIN), std::length_error);
    EXPECT_THROW(s.setLength(kMax + 1), std::length_error);
    EXPECT_EQ(s.Offset(), 0);
    EXPECT_EQ(s.Length(), 4);
}

// The width cache is keyed by font and size, any 64-bit size included.
TEST(TextSegment, MeasuredWithKeysFontAndSize) {
    TextSegment s;
    EXPECT_TRUE(s.MeasuredWith("", 0)) << "the empty key before any measuring";
    s.setMeasuredWith("Mono", 12);
    EXPECT_TRUE(s.MeasuredWith("Mono", 12));
    EXPECT_FALSE(s.MeasuredWith("Mono", 13));
    EXPECT_FALSE(s.MeasuredWith("Sans", 12));
    // Cut to 32 bits, the first size would become 0 and the second 12, which would wrongly match a
    // width measured at 12. The last two are the lowest 32-bit and 64-bit values.
    for (int64_t huge : {int64_t{1} << 32, (int64_t{1} << 32) + 12, int64_t{INT32_MIN}, INT64_MIN}) {
        s.setMeasuredWith("Mono", huge);
        EXPECT_TRUE(s.MeasuredWith("Mono", huge)) << huge;
        EXPECT_FALSE(s.MeasuredWith("Mono", 12)) << huge;
        EXPECT_EQ(s.lastSize(), huge);
    }
}

TEST(TextPlaceholder, BoxColourRangeAndClone) {
    const TextPlaceholder plain(5, 4, 6, 2, Color(0x111111), Color(0), false, false, false);
    EXPECT_EQ(plain.Type, TextSegment::kPlaceholder);
    // A background of 0 gives the box its default colour. Any given colour goes to the box as well
    // and not to the segment's background, as the boxed one below shows.
    EXPECT_EQ(plain.placeholderBackgroundColor, Color(0xE9EFFA));
    EXPECT_FALSE(plain.HasBackgroundColor);
    const TextPlaceholder boxed(5, 4, 6, 2, Color(0x111111), Color(0x123456), true, false, false);
    EXPECT_EQ(boxed.placeholderBackgroundColor, Color(0x123456));
    EXPECT_EQ(boxed.BackgroundColor, Color(0));
    EXPECT_FALSE(boxed.HasBackgroundColor);

    // Strictly inside.
    const TextPlaceholder& range = plain;
    // The placeholder covers 5 to 8. Its first character does not count as inside, which leaves 6
    // to 8.
    for (int64_t i = 4; i <= 10; ++i) EXPECT_EQ(range.InRange(i), i >= 6 && i <= 8) << i;
    // With a single character nothing lies inside. With two, only the second does.
    const TextPlaceholder one(3, 1, 3, 1, Color(), Color(), false, false, false);
    const TextPlaceholder two(3, 2, 3, 1, Color(), Color(), false, false, false);
    EXPECT_FALSE(one.InRange(3));
    EXPECT_FALSE(two.InRange(3));
    EXPECT_TRUE(two.InRange(4));

    TextPlaceholder source(5, 4, 6, 2, Color(0x111111), Color(0), false, true, false);
    source.Width = 30;
    auto clone = source.Clone();
    // The cast gives null if the clone were a plain segment, which would have lost the label range
    // and the box colour.
    auto* p = dynamic_cast<TextPlaceholder*>(clone.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->placeholderBackgroundColor, Color(0xE9EFFA));
    EXPECT_EQ(p->Width, 30);
    EXPECT_TRUE(p->Italic);
    // The clone has a label range of its own, so moving it leaves the source at 6.
    p->textRange.setOffset(99);
    EXPECT_EQ(source.textRange.Offset(), 6);

    // Splitting yields a placeholder whose label range stays.
    auto rest = source.SplitAtLength(2);
    auto* restPlaceholder = dynamic_cast<TextPlaceholder*>(rest.get());
    ASSERT_NE(restPlaceholder, nullptr);
    // The rest starts at 5 plus 2, while its label range still begins at 6, now before the rest
    // itself.
    EXPECT_EQ(restPlaceholder->Offset(), 7);
    EXPECT_EQ(restPlaceholder->textRange.Offset(), 6);
    EXPECT_EQ(restPlaceholder->textRange.Length(), 2);
}

}  // namespace
}  // namespace vornic::editor

// Randomized: on random lines (multi-byte characters, lone CRs, unclosed
// strings and comments, placeholders) the segments cover the text exactly,
// in order, none empty, whatever context the line starts in.
#include <gtest/gtest.h>

#include <random>

#include "HighlightTestSupport.h"

namespace vornic::editor {
namespace {

std::u32string randomLine(std::mt19937& rng) {
    static const std::vector<std::u32string> pieces = {
        U"select", U"if", U"end while", U" ", U"\t", U"\r", U"\n", U"\r\n", U"\"", U"\"str ing\"", U"// ",
        U"// note", U"' ", U"1.5", U"&hFF", U"42", U"x1", U"\u00E9", U"\u4E2D", U"\U0001F600", U"&u", U".", U"(",
        U"<#a:b#>", U"<#", U"#>", U"e5", U"\x7F", U"\U0010F7FF"};
    std::u32string line;
    for (int i = std::uniform_int_distribution<int>(0, 12)(rng); i > 0; --i) {
        line += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
    }
    return line;
}

void expectCover(const std::u32string& text, const SegmentList& segments, const PlaceholderList& placeholders) {
    int64_t at = 0;
    size_t nextPlaceholder = 0;
    for (const TextSegment& s : segments) {
        ASSERT_EQ(s.Offset(), at) << testing::describe(text, s);
        ASSERT_GT(s.Length(), 0) << testing::describe(text, s);
        at = s.EndOffset();
        if (s.Type == TextSegment::kPlaceholder) {
            ASSERT_LT(nextPlaceholder, placeholders.size());
            const TextPlaceholder& p = *placeholders[nextPlaceholder++];
            EXPECT_EQ(p.Offset(), s.Offset());
            EXPECT_GE(p.textRange.Offset(), p.Offset());
            EXPECT_LE(p.textRange.EndOffset(), p.EndOffset());
        }
    }
    EXPECT_EQ(at, static_cast<int64_t>(text.size()));
    EXPECT_EQ(nextPlaceholder, placeholders.size());
}

TEST(SegmentCoverage, RandomLinesAreCoveredExactly) {
    auto builtin = testing::builtin();
    ASSERT_NE(builtin, nullptr);
    // The built-in definition plus a placeholder context and an unclosed
    // multi-line context.
    HighlightDefinition extended;
    std::string doc(builtinHighlightDefinition());
    doc.replace(doc.find("\t<contexts"), 0,
                "\t<placeholders>&lt;#(?:(\\w+):)?(\\w*)#&gt;</placeholders>\n");
    doc.replace(doc.find("\t</contexts>"), 0,
                "<highlightContext name=\"Block\"><startRegEx>/\\*</startRegEx><endRegEx>\\*/</endRegEx>"
                "</highlightContext>");
    ASSERT_TRUE(extended.LoadFromXml(doc));

    std::mt19937 rng(20261212);
    for (HighlightDefinition* d : {builtin.get(), &extended}) {
        std::shared_ptr<HighlightContext> open;
        for (int i = 0; i < 3000; ++i) {
            // As a line is coloured: its text, its delimiter, one more CR.
            std::u32string text = randomLine(rng);
            if (i % 7 == 0) text += U"/* open";
            text += U"\r\r";
            SegmentList segments;
            PlaceholderList placeholders;
            open = d->Highlight(text, segments, placeholders, open);
            SCOPED_TRACE(utf8::fromUtf32(text));
            expectCover(text, segments, placeholders);
            if (d == builtin.get()) {
                // The appended CR always ends up as the last segment.
                ASSERT_FALSE(segments.empty());
                EXPECT_EQ(segments.back().Type, TextSegment::kLineEnd);
                EXPECT_EQ(segments.back().Length(), 1);
                EXPECT_EQ(open, nullptr);
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace vornic::editor

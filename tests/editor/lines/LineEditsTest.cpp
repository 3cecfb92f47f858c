// The line index following edits: the fast paths and the general path with
// their messages in order, the mends for delimiters and the longest line,
// and random edits on LF, CR, CR+LF and mixed texts checked against a fresh
// division of the text after every edit.
#include <random>

#include "LineTestSupport.h"

namespace vornic::editor::testing {
namespace {

class Edits : public LinesFixture {
protected:
    Edits() {
        setText(U"ab\ncd\nef");
        take();
    }
};

TEST_F(Edits, TypedCharacter) {
    replace(4, 0, U"x");
    EXPECT_EQ(shapes(), (std::vector<LineShape>{{0, 3, 1}, {3, 4, 1}, {7, 2, 0}}));
    EXPECT_EQ(take(), (std::vector<Posted>{changed(1, 1), longest(1)}));
    EXPECT_TRUE(lines->getLine(1)->isDirty);
}

TEST_F(Edits, DeletedDelimiterMergesLines) {
    remove(2, 1);
    EXPECT_EQ(shapes(), (std::vector<LineShape>{{0, 5, 1}, {5, 2, 0}}));
    EXPECT_EQ(take(), (std::vector<Posted>{changed(0, 1), longest(0), count(2)}));
}

TEST_F(Edits, InsertedLineBreakRebuildsTheLine) {
    auto icon = std::make_shared<const Picture>();
    lines->getLine(0)->setIcon(icon);
    replace(1, 0, U"\n");
    EXPECT_EQ(shapes(), (std::vector<LineShape>{{0, 2, 1}, {2, 2, 1}, {4, 3, 1}, {7, 2, 0}}));
    EXPECT_EQ(lines->getLine(0)->icon(), icon);  // adopted
    EXPECT_EQ(lines->getLine(1)->icon(), nullptr);
    EXPECT_TRUE(lines->getLine(0)->isDirty);
    EXPECT_FALSE(lines->getLine(1)->isDirty);
    EXPECT_EQ(take(), (std::vector<Posted>{changed(0, 2), longest(2), count(4)}));
    EXPECT_EQ(lines->LongestLineIdx(), 2);
}

TEST_F(Edits, DeletedLineTakesTheOpenContextOfTheLastJoinedLine) {
    auto context = std::shared_ptr<HighlightContext>(reinterpret_cast<HighlightContext*>(new int(0)),
                                                     [](HighlightContext* p) { delete reinterpret_cast<int*>(p); });
    lines->getLine(2)->Context = context;
    remove(3, 3);
    EXPECT_EQ(shapes(), (std::vector<LineShape>{{0, 3, 1}, {3, 2, 0}}));
    EXPECT_EQ(lines->getLine(1)->Context, context);
    EXPECT_EQ(take(), (std::vector<Posted>{changed(1, 1), changed(1, 1), count(2)}));
}

TEST_F(Edits, SmallCases) {
    struct Case {
        const char* what;
        std::u32string text;
        int64_t offset, length;
        std::u32string inserted;
    };
    const Case cases[] = {
        {"delete everything", U"ab\ncd\nef", 0, 8, U""},
        {"type after a final delimiter", U"ab\n", 3, 0, U"x"},
        {"type into an empty text", U"", 0, 0, U"x"},
        {"replace one character", U"ab\ncd", 1, 1, U"z"},
        {"return with CR+LF", U"ab\r\ncd", 1, 0, U"\r\n"},
        {"paste lines mid-line", U"ab\ncd", 1, 0, U"1\n2\n3"},
        {"delete past the end", U"ab\ncd", 3, 10, U""},
        {"delete at the end", U"ab\ncd", 5, 1, U""},
    };
    for (const Case& c : cases) {
        setText(c.text);
        if (c.inserted.empty()) {
            remove(c.offset, c.length);
        } else {
            replace(c.offset, c.length, c.inserted);
        }
        const std::u32string now = buffer->getText32(0, buffer->Length());
        EXPECT_EQ(shapes(), divide(now)) << c.what;
    }
}

TEST_F(Edits, EditAtTheEndOfAFoldedLineUnfoldsIt) {
    const TextLine::Rule rule = makeRule();
    lines->getLine(0)->setBlockState(1, rule, false, nullptr);
    lines->getLine(1)->setBlockState(0, nullptr, true, rule);
    lines->toggleLineFolding(0);
    ASSERT_TRUE(lines->getLine(0)->folded);
    replace(2, 0, U"x");  // typed: the fast path keeps the fold
    EXPECT_TRUE(lines->getLine(0)->folded);
    take();
    replace(3, 0, U"yz");  // general path at the end of the text: unfolds first
    EXPECT_FALSE(lines->getLine(0)->folded);
    EXPECT_EQ(lines->invisibleLines(), 0);
    EXPECT_EQ(take().front(), count(3));
}

// Lines put in within or right after a line's leading white space push
// its text down, and its block marks go with that text to the last line
// made; a break after the text has begun, or text after the last break,
// leaves them on the line.
TEST_F(Edits, LinesPutInBeforeALinesTextTakeItsBlockMarksAlong) {
    struct Case {
        const char* what;
        int64_t at;  // in line 1, "\t\twhile"
        std::u32string inserted;
        int64_t marked;  // the line that starts the block after
    };
    const Case cases[] = {
        {"a break at the line's start", 0, U"\n", 2},
        {"a break inside the white space", 1, U"\n", 2},
        {"a break after the white space", 2, U"\n", 2},
        {"a break with white space after it", 1, U"\r\n \t", 2},
        {"two breaks", 2, U"\n\n", 3},
        {"text before the break", 2, U"q\n", 2},
        {"a break inside the text", 4, U"\n", 1},
        {"text after the break", 2, U"\nq", 1},
    };
    for (const Case& c : cases) {
        setText(U"x\n\t\twhile\ny");
        const TextLine::Rule rule = makeRule();
        lines->getLine(1)->setBlockState(1, rule, false, nullptr);
        replace(2 + c.at, 0, c.inserted);
        for (int64_t i = 0; i < lines->Count(); ++i) {
            EXPECT_EQ(lines->getLine(i)->isBlockStart(rule.get()), i == c.marked) << c.what << ", line " << i;
        }
    }
}

TEST_F(Edits, RemoveLineSliceCountsFromTheEnd) {
    struct OpenLines : LineManager {
        using LineManager::LineManager;
        using LineManager::RemoveLineSlice;
    };
    for (auto [from, to, left] : {std::tuple{2, 0, 2}, {-2, 0, 2}, {1, 3, 2}, {3, 3, 4}}) {
        auto b = std::make_shared<GapBuffer>();
        b->setText("a\nb\nc\nd");
        OpenLines l(b, 4);
        l.setText(b->Length());
        l.RemoveLineSlice(from, to);
        EXPECT_EQ(l.Count(), left) << from << " " << to;
    }
}

// Mend: a one-character edit inside a CR+LF, or right after a CR, would
// leave a line whose delimiter no longer matches the text.
TEST_F(Edits, OneCharacterEditsAroundCarriageReturns) {
    struct Case {
        const char* what;
        std::u32string text;
        int64_t offset, length;
        std::u32string inserted;
    };
    const Case cases[] = {
        {"backspace deletes only the LF of CR+LF", U"ab\r\ncd", 3, 1, U""},
        {"delete only the CR of CR+LF", U"ab\r\ncd", 2, 1, U""},
        {"type between CR and LF", U"ab\r\ncd", 3, 0, U"x"},
        {"LF typed after a lone CR", U"ab\rcd", 3, 0, U"\n"},
        {"LF typed at the end after a CR", U"ab\r", 3, 0, U"\n"},
        {"CR typed before an LF", U"ab\ncd", 2, 0, U"\r"},
        {"a CR typed into an LF text", U"abcd", 2, 0, U"\r"},
        {"delete between CR and LF", U"a\rx\nb", 2, 1, U""},
        {"paste starting with LF after a CR", U"a\rb", 2, 0, U"\nx"},
    };
    for (const Case& c : cases) {
        setText(c.text);
        if (c.inserted.empty()) {
            remove(c.offset, c.length);
        } else {
            replace(c.offset, c.length, c.inserted);
        }
        const std::u32string now = buffer->getText32(0, buffer->Length());
        EXPECT_EQ(shapes(), divide(now)) << c.what;
    }
}

// Mend: the record follows the lines put in or taken out before it, and a
// line that grows by a merge is compared with it.
TEST_F(Edits, LongestLineStaysExact) {
    setText(U"a\nb\nlongest line\nc");
    ASSERT_EQ(lines->LongestLineIdx(), 2);
    replace(0, 0, U"x\ny\n");
    EXPECT_EQ(lines->LongestLineIdx(), 4);
    EXPECT_EQ(lines->getLongestLine()->Length(), 13);
    remove(0, 4);
    EXPECT_EQ(lines->LongestLineIdx(), 2);
    setText(U"abcdefg\nabcdef\nabc");
    take();
    remove(14, 1);  // joins "abcdef" and "abc"
    EXPECT_EQ(lines->LongestLineIdx(), 1);
    EXPECT_EQ(take(), (std::vector<Posted>{changed(1, 1), longest(1), count(2)}));
}

class RandomEdits : public LinesFixture, public ::testing::WithParamInterface<const char*> {};

// After every random edit the lines equal a fresh division of the text
// (offsets, lengths, delimiters), the line ending is the first delimiter of
// the rebuilt text when a rebuild happened, and the longest line on record
// is a longest line.
TEST_P(RandomEdits, LinesAlwaysMatchTheText) {
    const std::string kind = GetParam();
    std::u32string pieces;
    if (kind == "LF") pieces = U"ab\n\n";
    if (kind == "CR") pieces = U"ab\r\r";
    if (kind == "CRLF") pieces = U"ab\r\n";
    if (kind == "mixed") pieces = U"a\u00e9\r\n\n\r";
    std::mt19937 random(99);
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
    auto piece = [&](int64_t maxLength) {
        std::u32string s;
        for (int64_t n = pick(0, maxLength); n > 0; --n) {
            if (kind == "CRLF" && pick(0, 3) == 0) {
                s += U"\r\n";
            } else {
                s += pieces[pick(0, pieces.size() - 1)];
            }
        }
        return s;
    };
    for (int round = 0; round < 30; ++round) {
        setText(piece(40));
        ASSERT_EQ(lines->lineEnding(), firstDelimiter(buffer->getText32(0, buffer->Length()), "\n"));
        for (int step = 0; step < 150; ++step) {
            const std::string endingBefore = lines->lineEnding();
            const int64_t length = buffer->Length();
            const int64_t offset = pick(0, length);
            switch (pick(0, 5)) {
                case 0: replace(offset, 0, piece(1)); break;                  // one typed character
                case 1: remove(offset, 1); break;                             // one deleted character
                case 2: replace(offset, pick(0, 4), piece(6)); break;         // a small replacement
                case 3: remove(offset, pick(0, length - offset + 2)); break;  // a deletion, maybe past the end
                case 4: replace(offset, 0, std::u32string(1, pieces[pick(0, pieces.size() - 1)])); break;
                default: replace(offset, pick(0, 2), piece(20)); break;       // a paste
            }
            const std::u32string now = buffer->getText32(0, buffer->Length());
            ASSERT_EQ(shapes(), divide(now)) << kind << " round " << round << " step " << step;
            // The line ending stays, or is the delimiter of a line of the text.
            if (lines->lineEnding() != endingBefore) {
                bool found = false;
                for (const LineShape& s : divide(now)) {
                    const std::u32string delimiter = now.substr(s.offset + s.length - s.delimiter, s.delimiter);
                    found = found || (s.delimiter > 0 && utf8::fromUtf32(delimiter) == lines->lineEnding());
                }
                ASSERT_TRUE(found) << kind << " round " << round << " step " << step;
            }
            int64_t longestLength = 0;
            for (const LineShape& s : divide(now)) longestLength = std::max(longestLength, s.length);
            const TextLinePtr record = lines->getLongestLine();
            if (record) {
                ASSERT_EQ(record->Length(), longestLength);
            } else {
                ASSERT_EQ(longestLength, 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LineEndings, RandomEdits, ::testing::Values("LF", "CR", "CRLF", "mixed"));

}  // namespace
}  // namespace vornic::editor::testing

// The gap buffer: its edge cases, the exact out-of-bounds message, the gap
// policy on small texts, refused negative arguments, and a randomized check
// against a plain std::u32string.
#include <gtest/gtest.h>

#include <random>

#include "base/Utf8.h"
#include "editor/buffer/BufferErrors.h"
#include "editor/buffer/GapBuffer.h"

namespace vornic::editor {
namespace {

// Exposes the protected gap operations for the policy checks.
struct OpenGapBuffer : GapBuffer {
    using GapBuffer::checkBounds;
    using GapBuffer::ensureBufferSize;
    using GapBuffer::placeGap;
    int64_t gapStartPos() const { return gapStart_; }
    int64_t gapEndPos() const { return gapEnd(); }
    // Holds text followed by a gap of exactly gap cells.
    void holdWithGap(std::u32string_view text, int64_t gap) {
        // The storage is cut to exactly the text plus the gap, so the gap runs to the storage's
        // end: "abc" with a gap of 31 takes 34 cells, the gap from 3 to 34.
        buffer_ = getBufferStorage(static_cast<int64_t>(text.size()) + gap);
        buffer_->setWideValue(0, text);
        gapStart_ = static_cast<int64_t>(text.size());
        setGapEnd(gapStart_ + gap);
    }
};

// Returns the message of the out-of-bounds error that action raises. Another kind of exception
// passes through and fails the test; the fixed text for no exception matches no expected message,
// so a missing raise shows in the comparison.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const OutOfBoundsException& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(GapBuffer, NewBufferIsEmpty) {
    GapBuffer b;
    EXPECT_EQ(b.Length(), 0);
    // Index 0 equals the length here and counts as a valid place: both reads give an empty string
    // instead of raising. remove reports false because an empty buffer has nothing to take.
    EXPECT_EQ(b.getText(0, 5), "");
    EXPECT_EQ(b.getCharAt(0), "");
    EXPECT_FALSE(b.remove(0, 1));
}

TEST(GapBuffer, FirstInsertGrowsTheGapTo256) {
    OpenGapBuffer b;
    b.insert(0, "x");
    EXPECT_EQ(b.Length(), 1);
    // The gap starts with no cells and one is needed, so it grows to 256; the character then takes
    // one, which leaves the gap from 1 to 256.
    EXPECT_EQ(b.storageSize(), 256);
    EXPECT_EQ(b.gapStartPos(), 1);
    EXPECT_EQ(b.gapEndPos(), 256);
}

TEST(GapBuffer, SetTextLeavesAnEmptyGapInTheMiddle) {
    OpenGapBuffer b;
    b.setText("abcde");
    EXPECT_EQ(b.Length(), 5);
    EXPECT_EQ(b.storageSize(), 5);
    // The gap stands at 5 / 2 = 2 with its start and end equal. No cell is spare, so the insert
    // below has to grow the storage by 256, to 5 + 256 = 261.
    EXPECT_EQ(b.gapStartPos(), 2);
    EXPECT_EQ(b.gapEndPos(), 2);
    b.insert(5, "f");
    EXPECT_EQ(b.storageSize(), 261);
    EXPECT_EQ(b.Length(), 6);
    EXPECT_EQ(b.getText(0, 6), "abcdef");
}

TEST(GapBuffer, LengthCountsCharactersNotBytes) {
    GapBuffer b;
    b.setText("abc\u20acdefghi");  // the euro sign takes three bytes
    EXPECT_EQ(b.Length(), 10);
    EXPECT_EQ(b.getCharAt(3), "\u20ac");
    EXPECT_EQ(b.charAt32(3), U'\u20ac');
}

TEST(GapBuffer, InvalidBytesBecomeReplacementCharacters) {
    GapBuffer b;
    // The literal is split because a hex escape takes every hex digit after it: in one piece, the
    // b would become part of the escape.
    b.setText("a\xff" "b");
    EXPECT_EQ(b.Length(), 3);
    EXPECT_EQ(b.getText(0, 3), "a\ufffd" "b");
}

TEST(GapBuffer, ReadsAroundTheGap) {
    OpenGapBuffer b;
    b.setText("0123456789");
    b.insert(4, "ab");  // gap now behind "ab", at 6
    // The ranges below are chosen for a gap at 6: 2 + 4 ends on it and 3 + 6 = 9 runs across it.
    // With the gap elsewhere they would no longer test these cases.
    ASSERT_EQ(b.gapStartPos(), 6);
    const std::string all = "0123ab456789";
    EXPECT_EQ(b.getText(0, b.Length()), all);
    EXPECT_EQ(b.getText(2, 4), all.substr(2, 4));  // ends exactly at the gap
    EXPECT_EQ(b.getText(6, 3), all.substr(6, 3));  // starts exactly at the gap
    EXPECT_EQ(b.getText(3, 6), all.substr(3, 6));  // spans it
    EXPECT_EQ(b.getText(8, 100), all.substr(8));   // behind it, past the end
    EXPECT_EQ(b.getText(5, 100), all.substr(5));   // spanning it, past the end
}

TEST(GapBuffer, OutOfBoundsMessage) {
    GapBuffer b;
    b.setText("1234567");
    EXPECT_EQ(messageOf([&] { b.getText(8, 1); }),
              "Tried to access the buffer at invalid index.\nLogic length = 7, index = 8");
    EXPECT_EQ(messageOf([&] { b.getText(-1, 1); }),
              "Tried to access the buffer at invalid index.\nLogic length = 7, index = -1");
    // A count of zero raises nothing, even at an index that is refused for a count of one.
    EXPECT_EQ(b.getText(-5, 0), "");
    OpenGapBuffer o;
    o.setText("1234567");
    // The length itself is a valid place, since text can be appended there; the first refused
    // index is length + 1, here 8.
    EXPECT_NO_THROW(o.checkBounds(7));
    EXPECT_THROW(o.checkBounds(8), OutOfBoundsException);
    EXPECT_THROW(o.replace(8, 0, "x"), OutOfBoundsException);
    EXPECT_EQ(o.getText(0, 7), "1234567");
}

TEST(GapBuffer, Remove) {
    GapBuffer b;
    b.setText("abcdef");
    EXPECT_EQ(b.getCharAt(6), "");
    // Removing at the very end of a non-empty text succeeds and takes nothing. A count past the
    // end is clipped, so from 4 only "ef" goes. The length is then 4, and index 5, like a negative
    // one, is answered with false and not with an exception.
    EXPECT_TRUE(b.remove(6, 1));
    EXPECT_EQ(b.getText(0, 6), "abcdef");
    EXPECT_TRUE(b.remove(4, 10));
    EXPECT_EQ(b.getText(0, 10), "abcd");
    EXPECT_FALSE(b.remove(-1, 1));
    EXPECT_FALSE(b.remove(5, 1));
    EXPECT_EQ(b.getText(0, 10), "abcd");
}

// Negative lengths and indexes would run the gap backwards or read before
// the text: they raise the out-of-bounds error and change nothing.
TEST(GapBuffer, ViewFromAPlaceToTheEnd) {
    GapBuffer b;
    b.setText("abcdef");
    // An empty replacement still moves the gap, which makes it a way to place it. The view from 1
    // has that gap inside its range, so the gap moves to 1 and "bcdef" lies in one piece.
    b.replace32(2, 0, U"");  // the gap after "ab"
    EXPECT_EQ(b.viewFrom32(4), U"ef");
    EXPECT_EQ(b.gapPosition(), 2) << "a range after the gap moves nothing";
    EXPECT_EQ(b.viewFrom32(1), U"bcdef");
    EXPECT_EQ(b.gapPosition(), 1);
    EXPECT_EQ(b.viewFrom32(6), U"");
    EXPECT_THROW(b.viewFrom32(7), OutOfBoundsException);
    EXPECT_THROW(b.viewFrom32(-1), OutOfBoundsException);
}

TEST(GapBuffer, NegativeArgumentsRaise) {
    GapBuffer b;
    b.setText("abcdef");
    EXPECT_THROW(b.replace(2, -1, "x"), OutOfBoundsException);
    // A negative length raises here, although remove answers a negative index with false.
    EXPECT_THROW(b.remove(2, -3), OutOfBoundsException);
    EXPECT_THROW(b.getCharAt(-1), OutOfBoundsException);
    EXPECT_THROW(b.charAt32(-1), OutOfBoundsException);
    EXPECT_EQ(b.getText(0, 6), "abcdef");
    EXPECT_EQ(b.Length(), 6);
}

TEST(GapBuffer, GapPolicyOnSmallTexts) {
    struct Case {
        int64_t gap, n, expected;
    };
    // A gap too small for n, or nearly used up as at 31, grows to the larger of n and 256. One
    // above both n and 256 shrinks to the larger of n and 32: 257 with n = 1 drops to 32, while
    // 256 stays.
    const Case cases[] = {{0, 1, 256},  {31, 1, 256},  {40, 100, 256},   {100, 1000, 1000}, {100, 1, 100},
                          {256, 1, 256}, {257, 1, 32}, {1000, 500, 500}, {1000, 0, 32}};
    for (const Case& c : cases) {
        OpenGapBuffer b;
        b.holdWithGap(U"abc", c.gap);
        b.ensureBufferSize(c.n);
        EXPECT_EQ(b.GapLength(), c.expected) << "gap " << c.gap << ", n " << c.n;
        EXPECT_EQ(b.getText(0, 3), "abc");
    }
}

TEST(GapBuffer, ReplacingOneCharacterWithASmallGap) {
    OpenGapBuffer b;
    b.holdWithGap(U"abc", 31);
    b.replace(1, 1, "Z");
    // The gap of 31 first grows to 256; the removed character then gives back the cell that the
    // new one takes.
    EXPECT_EQ(b.GapLength(), 256);
    EXPECT_EQ(b.getText(0, 3), "aZc");
}

TEST(GapBuffer, ALargeDeletionIsGivenBackAtTheNextEdit) {
    GapBuffer b;
    b.setText(std::string(1200, 'a'));
    b.remove(100, 1000);
    // The 1000 removed cells join the gap and stay there: remove does not shrink the storage after
    // its own deletion.
    EXPECT_GT(b.GapLength(), 1000);
    b.insert(100, "x");
    EXPECT_EQ(b.GapLength(), 31);  // shrunk to 32 first, then one cell taken
    EXPECT_EQ(b.getText(99, 3), "axa");
}

TEST(GapBuffer, LargeTextsGrowTheGapBySixteenths) {
    GapBuffer b;
    b.setText(std::string(160'000, 'a'));
    b.insert(80'000, "x");
    // The gap grows to 160,000 / 16 = 10,000 cells, less the one inserted. A fixed limit of 256,
    // as for small texts, would shrink it again at the next insert.
    EXPECT_GE(b.GapLength(), 10'000 - 1);
    b.insert(80'001, "y");  // the grown gap is not given back at once
    EXPECT_GE(b.GapLength(), 10'000 - 2);
}

TEST(GapBuffer, RandomEditsAgreeWithAPlainString) {
    std::mt19937 random(1234);
    // The characters take one to four UTF-8 bytes, so mixing up bytes and cells makes the buffer
    // differ from the model.
    const std::u32string alphabet = U"ab\r\n\u00e9\u20ac\U0001F600 ";
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
    for (int round = 0; round < 20; ++round) {
        GapBuffer b;
        std::u32string model;
        for (int step = 0; step < 400; ++step) {
            const int64_t length = static_cast<int64_t>(model.size());
            const int64_t kind = pick(0, 9);
            // One step in ten sets the whole text, five replace and four remove. Kind 5 inserts up
            // to 300 characters, more than a 256-cell gap holds, and kinds 4 and 9 may delete
            // everything, so the gap both grows and shrinks.
            if (kind == 0) {
                std::u32string text;
                for (int64_t i = pick(0, 600); i > 0; --i) text += alphabet[pick(0, alphabet.size() - 1)];
                b.setText(utf8::fromUtf32(text));
                model = text;
            } else if (kind <= 5) {
                std::u32string text;
                for (int64_t i = pick(0, kind == 5 ? 300 : 3); i > 0; --i) text += alphabet[pick(0, alphabet.size() - 1)];
                const int64_t offset = pick(0, length);
                const int64_t removed = pick(0, kind == 4 ? length : 2);
                b.replace32(offset, removed, text);
                model.replace(offset, std::min(removed, length - offset), text);
            } else {
                const int64_t offset = pick(0, length);
                const int64_t removed = pick(0, kind == 9 ? length : 3);
                // The offset never exceeds the length, so remove may report false only for an
                // empty text.
                EXPECT_EQ(b.remove(offset, removed), length > 0);
                if (length > 0) model.erase(offset, std::min(removed, length - offset));
            }
            ASSERT_EQ(b.Length(), static_cast<int64_t>(model.size()));
            ASSERT_EQ(b.getText32(0, b.Length()), model);
            if (step % 7 == 0) {
                // The text from a place to its end in one piece, for
                // searching: the gap moves only when it lies inside.
                const int64_t from = pick(0, b.Length()), gapBefore = b.gapPosition();
                ASSERT_EQ(b.viewFrom32(from), std::u32string_view(model).substr(from));
                if (gapBefore <= from || gapBefore >= b.Length()) {
                    ASSERT_EQ(b.gapPosition(), gapBefore);
                }
            }
            // Reads around wherever the gap now stands.
            const int64_t at = b.gapPosition();
            // Starting from two before the gap to one after it, with counts of 1, 2 and 5, the
            // ranges end at the gap, span it or start at it.
            for (int64_t from : {at - 2, at - 1, at, at + 1}) {
                if (from < 0 || from > b.Length()) continue;
                for (int64_t count : {1, 2, 5}) {
                    const std::u32string expected = model.substr(from, count);
                    ASSERT_EQ(b.getText32(from, count), expected);
                    ASSERT_EQ(b.getText(from, count), utf8::fromUtf32(expected));
                    std::u32string_view inPlace;
                    if (b.view32(from, count, inPlace)) {
                        ASSERT_EQ(inPlace, expected);
                    } else {
                        // A view may be refused only when the gap lies strictly inside the asked
                        // range, because only then is the range split in the storage.
                        ASSERT_TRUE(from < b.gapPosition() && from + count > b.gapPosition());
                    }
                }
                if (from < b.Length()) {
                    ASSERT_EQ(b.charAt32(from), model[from]);
                }
            }
        }
    }
}

}  // namespace
}  // namespace vornic::editor

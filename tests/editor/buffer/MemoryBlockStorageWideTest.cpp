// The UTF-32 cell storage: clipped reads, the byte-order-mark rule, copies
// within one storage, and negative arguments refused.
#include <gtest/gtest.h>

#include <typeinfo>

#include "editor/buffer/BufferErrors.h"
#include "editor/buffer/MemoryBlockStorageWide.h"

namespace vornic::editor {
namespace {

MemoryBlockStorageWide filled(std::string_view text) {
    MemoryBlockStorageWide s(0);
    std::u32string wide;
    // Each byte becomes one cell, with no UTF-8 decoding. The cast through unsigned char keeps
    // bytes from 0x80 up from becoming huge values where char is signed.
    for (char c : text) wide.push_back(static_cast<unsigned char>(c));
    // The storage starts with no cells, so it gets its size before the write.
    s.setSize(static_cast<int64_t>(wide.size()));
    s.setWideValue(0, wide);
    return s;
}

TEST(MemoryBlockStorageWide, EmptyStorageReadsNothing) {
    MemoryBlockStorageWide s(0);
    EXPECT_EQ(s.Size(), 0);
    for (int64_t offset : {0, 1, 5}) EXPECT_EQ(s.StringValue(offset, 3), "");
}

TEST(MemoryBlockStorageWide, ReadsAreClippedAtTheEnd) {
    MemoryBlockStorageWide s = filled("abcdefg");
    EXPECT_EQ(s.StringValue(s.Size() - 2, 5), "fg");
    EXPECT_EQ(s.StringValue(99, 0), "");
    EXPECT_EQ(s.StringValue(7, 1), "");
    EXPECT_EQ(s.WideValue(1, 3), U"bcd");
}

TEST(MemoryBlockStorageWide, Utf8RoundTripCountsCharacters) {
    MemoryBlockStorageWide s(10);
    // The length counts characters, not bytes: five characters are written here, though the text
    // has six bytes.
    s.setStringValue(3, 5, "ab\u00e9cd");
    EXPECT_EQ(s.StringValue(3, 5), "ab\u00e9cd");
    EXPECT_EQ(s.StringValue(3, 5).size(), 6u);
}

TEST(MemoryBlockStorageWide, ByteOrderMarkRule) {
    // One character too many, led by U+FEFF: the mark is dropped.
    MemoryBlockStorageWide s(4);
    s.setStringValue(0, 4, "\ufeffwxyz");
    EXPECT_EQ(s.Size(), 4);
    EXPECT_EQ(s.StringValue(0, 4), "wxyz");
    // Exactly length characters: U+FEFF is content and stays.
    MemoryBlockStorageWide t(5);
    t.setStringValue(0, 5, "\ufeffabcd");
    EXPECT_EQ(t.StringValue(0, 5), "\ufeffabcd");
}

TEST(MemoryBlockStorageWide, ShortTextNeverWritesPastItsCharacters) {
    MemoryBlockStorageWide s = filled("abcdef");
    // The length allows four cells but the text fills two, so cells 3 and 4 keep "de".
    s.setStringValue(1, 4, "XY");
    EXPECT_EQ(s.StringValue(0, 6), "aXYdef");
}

TEST(MemoryBlockStorageWide, Copy) {
    MemoryBlockStorageWide s = filled("0123456");
    // The arguments are source, source offset, target offset and count. A plain forward copy would
    // read cells it had already overwritten and give "0101010".
    s.Copy(s, 0, 2, 5);  // overlapping, within one storage
    EXPECT_EQ(s.StringValue(0, 7), "0101234");

    MemoryBlockStorageWide target = filled("abc");
    target.Copy(MemoryBlockStorageWide(0), 0, 0, 3);
    target.Copy(s, 0, 0, 0);
    EXPECT_EQ(target.StringValue(0, 3), "abc");
    // The source has two cells left from 5, "34", and the target two from 1, so the count of 10
    // comes down to 2.
    target.Copy(s, 5, 1, 10);  // clipped at both ends
    EXPECT_EQ(target.StringValue(0, 3), "a34");
}

TEST(MemoryBlockStorageWide, CopyFromAnotherStorageClassIsABadCast) {
    // It reports three cells, so copying one is within range and only its class can be the reason
    // for the refusal.
    struct Other : IBufferStorage {
        void Copy(const IBufferStorage&, int64_t, int64_t, int64_t) override {}
        int64_t Size() const override { return 3; }
        void setSize(int64_t) override {}
        std::string StringValue(int64_t, int64_t) const override { return {}; }
        void setStringValue(int64_t, int64_t, std::string_view) override {}
        std::u32string WideValue(int64_t, int64_t) const override { return {}; }
        void appendWide(std::u32string&, int64_t, int64_t) const override {}
        char32_t At(int64_t) const override { return 0; }
        std::u32string_view span(int64_t, int64_t) const override { return {}; }
        void setWideValue(int64_t, std::u32string_view) override {}
    };
    MemoryBlockStorageWide s(3);
    EXPECT_THROW(s.Copy(Other{}, 0, 0, 1), std::bad_cast);
}

TEST(MemoryBlockStorageWide, NegativeArgumentsAreOutOfBounds) {
    MemoryBlockStorageWide s = filled("abc");
    EXPECT_THROW(s.StringValue(-1, 2), OutOfBoundsException);
    EXPECT_THROW(s.StringValue(0, -2), OutOfBoundsException);
    EXPECT_THROW(s.setStringValue(0, -1, "a"), OutOfBoundsException);
    // Writes are not clipped as reads are: two characters from 2 would need cell 3, and the last
    // one is 2.
    EXPECT_THROW(s.setStringValue(2, 2, "ab"), OutOfBoundsException);  // past the end
    EXPECT_THROW(s.Copy(s, -1, 0, 1), OutOfBoundsException);
    EXPECT_THROW(s.Copy(s, 0, 0, -1), OutOfBoundsException);
    EXPECT_THROW(s.setSize(-1), OutOfBoundsException);
    EXPECT_THROW(MemoryBlockStorageWide(-4), OutOfBoundsException);
    // None of the refused calls has changed a cell.
    EXPECT_EQ(s.StringValue(0, 3), "abc");
}

}  // namespace
}  // namespace vornic::editor

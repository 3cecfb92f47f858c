// Lines of a byte stream read in chunks: for every chunk size and every
// size of the pieces the source hands out, the lines and their count are
// those of the whole text decoded and then cut by CsvLines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <atomic>

#include "base/RunControl.h"
#include "formats/ByteLines.h"
#include "formats/CsvReader.h"

namespace vornic {
namespace {

std::vector<std::string> streamed(std::string_view bytes, TextEncoding e, size_t chunk, size_t piece,
                                  int64_t* counted, ReadBuffer* storage = nullptr) {
    TextSource source(bytes, piece);
    ByteLines lines(source, e, chunk, storage);
    *counted = lines.CountLines();
    std::vector<std::string> out;
    std::string_view line;
    while (lines.Next(line)) out.emplace_back(line);
    return out;
}

std::vector<std::string> whole(std::string_view bytes, TextEncoding e) {
    const std::string text = DecodeText(bytes, e);
    std::vector<std::string> out;
    for (std::string_view line : CsvLines(text)) out.emplace_back(line);
    return out;
}

TEST(ByteLines, CutsAsTheWholeDecodedTextAtEveryChunkSize) {
    const std::string_view texts[] = {
        "", "a", "a\n", "a\r", "a\r\n", "\n\r\n\r", "a\n\rb", "a\r\nb\rc\nd", "a\n\nb\n\n",
        "\r\r\n\n\r", "a,b\r\n\"x\r\ny\",z\r\n1,2",
        // the mark: dropped from the first line only; the mark alone is no line
        "\xEF\xBB\xBF", "\xEF\xBB\xBF\n", "\xEF\xBB\xBF" "a\n\xEF\xBB\xBF", "\xEF\xBB\xBF\r\n",
        // multi-byte characters (2, 3, 4 bytes) wherever a chunk may cut them
        "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC\xF0\x9F\x98\x80\r\n\xE2\x82\xAC",
        // bad bytes, and a sequence cut short by a line end
        "d\xC3\xA9j\xE0\n\xFF\xFE\r\xE2\x82\n\xC3", "caf\xE9\r\n\x81\x8D\xA4",
        // runs of LF lines (taken without the full line search) up to a CR,
        // a CR LF, a character to decode and an unended last line
        "a\nb\nc\nd\re\nf\r\ng\nh\ni", "1\n2\n3\n4\n\xC3\xA9\n5\n6\n\n7\r", "x\n\n\n\n\r\n\n\n",
    };
    const TextEncoding encodings[] = {TextEncoding::Utf8, TextEncoding::Latin1, TextEncoding::WindowsLatin1,
                                      TextEncoding::MacRoman};
    for (const std::string_view text : texts) {
        for (const TextEncoding e : encodings) {
            const std::vector<std::string> expected = whole(text, e);
            for (size_t chunk : {1, 2, 3, 5, 64}) {
                for (size_t piece : {size_t{1}, size_t{2}, SIZE_MAX}) {
                    int64_t counted = -1;
                    EXPECT_EQ(streamed(text, e, chunk, piece, &counted), expected)
                        << testing::PrintToString(std::string(text)) << " chunk " << chunk << " piece " << piece
                        << " encoding " << static_cast<int>(e);
                    EXPECT_EQ(counted, static_cast<int64_t>(expected.size()))
                        << testing::PrintToString(std::string(text)) << " chunk " << chunk;
                    // The same through storage lent by the caller and kept
                    // over every text, so often larger than the chunk.
                    static ReadBuffer storage;
                    EXPECT_EQ(streamed(text, e, chunk, piece, &counted, &storage), expected)
                        << testing::PrintToString(std::string(text)) << " chunk " << chunk << " lent storage";
                }
            }
        }
    }
}

// Longer texts whose CR, LF and CR LF ends fall at every offset of the
// count's sixteen-byte blocks and on both sides of a chunk's end.
TEST(ByteLines, CountsLongTextsOfMixedLineEnds) {
    const std::string_view ends[] = {"\r\n", "\r", "\n", "\r\r\n", "\n\r", "\r\n\n"};
    for (size_t seed = 0; seed < 40; ++seed) {
        std::string text;
        for (size_t k = 0; text.size() < 600; ++k) {
            text += std::string((seed * 7 + k * 5) % 23, 'x');
            text += ends[(seed + k * k) % std::size(ends)];
        }
        if (seed % 2 == 1) text += "tail";
        const std::vector<std::string> expected = whole(text, TextEncoding::Utf8);
        for (size_t chunk : {size_t{16}, size_t{17}, size_t{100}, ByteLines::kDefaultChunk}) {
            int64_t counted = -1;
            EXPECT_EQ(streamed(text, TextEncoding::Utf8, chunk, SIZE_MAX, &counted), expected) << seed << " " << chunk;
            EXPECT_EQ(counted, static_cast<int64_t>(expected.size())) << seed << " chunk " << chunk;
        }
    }
}

TEST(ByteLines, ALineLongerThanTheChunkGrowsTheBuffer) {
    const std::string longLine(1000, 'x');
    const std::string text = "a\n" + longLine + "\r\nb";
    int64_t counted = 0;
    EXPECT_EQ(streamed(text, TextEncoding::Utf8, 16, 7, &counted), (std::vector<std::string>{"a", longLine, "b"}));
    EXPECT_EQ(counted, 3);
}

// Lent storage that is larger than the chunk still gets reads of a chunk at
// most, and a long line grows the lent storage, which the caller keeps.
TEST(ByteLines, LentStorageKeepsTheChunkAndGrowsForTheCaller) {
    class Recording final : public ByteSource {
    public:
        explicit Recording(std::string_view text) : text_(text) {}
        size_t Read(char* buffer, size_t size) override {
            largest = std::max(largest, size);
            return text_.Read(buffer, size);
        }
        void Rewind() override { text_.Rewind(); }
        size_t largest = 0;

    private:
        TextSource text_;
    };
    ReadBuffer storage;
    storage.bytes.reset(new char[4096]);
    storage.size = 4096;
    Recording small("a\nbb\nccc\n");
    ByteLines lines(small, TextEncoding::Utf8, 4, &storage);
    std::vector<std::string> got;
    for (std::string_view line; lines.Next(line);) got.emplace_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "bb", "ccc"}));
    EXPECT_EQ(small.largest, 4u) << "reads fill a chunk, not the whole storage";

    const std::string longLine(10000, 'x');
    int64_t counted = 0;
    EXPECT_EQ(streamed(longLine + "\ny", TextEncoding::Utf8, 16, SIZE_MAX, &counted, &storage),
              (std::vector<std::string>{longLine, "y"}));
    EXPECT_GE(storage.size, longLine.size());
}

// A stop requested while the lines are counted or while one long line is
// gathered lands between two chunks: no whole pass over a file without a
// yield.
TEST(ByteLines, AStopLandsBetweenChunks) {
    struct StoppingSource final : ByteSource {
        std::string_view text;
        std::atomic<bool>& stop;
        size_t reads = 0;
        StoppingSource(std::string_view t, std::atomic<bool>& s) : text(t), stop(s) {}
        size_t Read(char* buffer, size_t size) override {
            if (++reads == 2) stop = true;  // after the first chunk
            const size_t n = std::min(size, text.size());
            std::memcpy(buffer, text.data(), n);
            text.remove_prefix(n);
            return n;
        }
        void Rewind() override {}
    };
    const std::string longLine(100, 'x');
    for (const bool counting : {true, false}) {
        std::atomic<bool> stop{false};
        const StopFlagScope scope(stop);
        StoppingSource source(longLine, stop);
        ByteLines lines(source, TextEncoding::Utf8, 8);
        std::string_view line;
        if (counting) {
            EXPECT_THROW(lines.CountLines(), RunStopped);
        } else {
            EXPECT_THROW(lines.Next(line), RunStopped);
        }
        EXPECT_LE(source.reads, 3u) << counting;
    }
}

}  // namespace
}  // namespace vornic

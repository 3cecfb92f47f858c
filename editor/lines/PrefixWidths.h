// PrefixWidths: the widths of every beginning of one long run of characters
// (a segment of a long line), so that measuring up to an offset, finding
// the offset under a pixel and drawing only the part of the run in view
// cost a few short measurements instead of one measurement of the whole run
// per question.
//
// The run is cut into blocks of kBlock characters; each block is measured
// once and the block widths are summed. The width of the first k characters
// is the sum of the whole blocks before k plus one measurement of at most
// kBlock - 1 characters. With the recording graphics and with monospaced
// fonts this is the width of the k characters measured at once; with a
// proportional font it can differ by the kerning across a block edge, the
// same for every question, so widths still grow with k.
//
// The tables of the last few runs are kept (main thread only), found again
// by the buffer's change stamp and the run's place, else by the run's
// characters: an edit elsewhere in the text keeps a long line's table, an
// edit of the line itself makes a new one. Each table belongs to one font,
// size and set of styles: the Graphics must carry those when it asks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/support/FontName.h"

namespace vornic::editor {

class GapBuffer;
class Graphics;

class PrefixWidths {
public:
    static constexpr int64_t kBlock = 128;
    // Text segments at least this long are measured through a table.
    static constexpr int64_t kLongRun = 512;
    // How many tables are kept.
    static constexpr size_t kKept = 4;

    // The table of the length characters of buffer from offset (absolute),
    // in g's current font, size and styles. A U+0001 is measured as the
    // U+2400 that painting shows for it.
    static std::shared_ptr<const PrefixWidths> of(Graphics& g, const GapBuffer& buffer, int64_t offset,
                                                  int64_t length);
    // Drops every kept table (tests, and memory after a large document).
    static void forgetAll();

    int64_t size() const { return static_cast<int64_t>(mText.size()); }
    double total() const { return mSums.back(); }
    // The width of the first k characters, 0 <= k <= size() (clamped).
    double width(Graphics& g, int64_t k) const;
    // The smallest k with width(k) > x (strictly), or with width(k) >= x
    // when orEqual; size() + 1 when no k reaches it.
    int64_t firstReaching(Graphics& g, double x, bool orEqual) const;
    // The characters k .. k + count - 1 as UTF-8, as painting shows them.
    std::string shownText(int64_t k, int64_t count) const;

    // How many times a table was built (benchmarks and tests).
    static int64_t buildCount();

private:
    struct Key {
        FontName font;
        int64_t size = 0;
        bool bold = false, italic = false, underline = false;
        bool operator==(const Key&) const = default;
    };
    PrefixWidths(Graphics& g, Key key, std::u32string text);
    double inBlock(Graphics& g, int64_t block, int64_t count) const;

    Key mKey;
    std::u32string mText;
    // mSums[b]: the width of blocks 0 .. b - 1; one entry per block plus one.
    std::vector<double> mSums;
    // Where the run was last found.
    uint64_t mStamp = 0;
    int64_t mOffset = 0;
};

}  // namespace vornic::editor

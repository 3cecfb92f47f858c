// PrefixWidths: block sums, the search over them, and the few kept tables.
#include "editor/lines/PrefixWidths.h"

#include <algorithm>
#include <vector>

#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/paint/Graphics.h"

namespace vornic::editor {

namespace {

// Most recently used first.
std::vector<std::shared_ptr<PrefixWidths>>& kept() {
    // The order decides what is dropped: of() moves each table it uses to the front and removes
    // from the back.
    static std::vector<std::shared_ptr<PrefixWidths>> tables;
    return tables;
}

int64_t& builds() {
    static int64_t count = 0;
    return count;
}

}  // namespace

int64_t PrefixWidths::buildCount() { return builds(); }

// Callers hold shared pointers, so a table still in use outlives this. The build count is not
// reset.
void PrefixWidths::forgetAll() { kept().clear(); }

std::string PrefixWidths::shownText(int64_t k, int64_t count) const {
    const int64_t n = size();
    k = std::clamp<int64_t>(k, 0, n);
    // Needs k clamped first, so that n - k is not negative and the clamp has a valid range.
    count = std::clamp<int64_t>(count, 0, n - k);
    std::string out;
    out.reserve(static_cast<size_t>(count));
    for (int64_t i = k; i < k + count; ++i) {
        const char32_t c = mText[static_cast<size_t>(i)];
        // One character replaces one character, so offsets in the shown text still match those in
        // mText.
        utf8::append(out, c == U'\x01' ? U'\u2400' : c);
    }
    return out;
}

double PrefixWidths::inBlock(Graphics& g, int64_t block, int64_t count) const {
    if (count <= 0) return 0;
    return g.StringWidth(shownText(block * kBlock, count));
}

PrefixWidths::PrefixWidths(Graphics& g, Key key, std::u32string text) : mKey(std::move(key)), mText(std::move(text)) {
    ++builds();
    const int64_t n = size();
    // Rounds up so that a short last block counts: 300 characters give 3 blocks, the last of 44,
    // and 4 sums. An empty run keeps the single sum 0, which total() relies on.
    const int64_t blocks = (n + kBlock - 1) / kBlock;
    mSums.reserve(static_cast<size_t>(blocks + 1));
    mSums.push_back(0);
    for (int64_t b = 0; b < blocks; ++b)
        mSums.push_back(mSums.back() + inBlock(g, b, std::min(kBlock, n - b * kBlock)));
}

double PrefixWidths::width(Graphics& g, int64_t k) const {
    k = std::clamp<int64_t>(k, 0, size());
    // For k = 300 this is the sum of blocks 0 and 1 plus 44 characters measured in block 2. At a
    // multiple of kBlock nothing is measured, and k = size() there lands on the last sum.
    const int64_t block = k / kBlock;
    const int64_t rest = k % kBlock;
    const double before = mSums[static_cast<size_t>(block)];
    return rest == 0 ? before : before + inBlock(g, block, rest);
}

int64_t PrefixWidths::firstReaching(Graphics& g, double x, bool orEqual) const {
    const auto reaches = [&](double w) { return orEqual ? w >= x : w > x; };
    // The first block boundary that reaches x; the answer lies in the block
    // just before it (or is that boundary).
    const auto it = std::partition_point(mSums.begin(), mSums.end(), [&](double w) { return !reaches(w); });
    if (it == mSums.end()) return size() + 1;
    const int64_t boundary = static_cast<int64_t>(it - mSums.begin());
    if (boundary == 0) return 0;
    // For boundary 2 the candidates are 129 to 256, or to the end of a shorter run. hi reaches x
    // throughout and everything below lo does not, so at most 7 measured widths settle it. This
    // rests on widths that do not shrink as k grows.
    int64_t lo = (boundary - 1) * kBlock + 1;  // the earlier boundary does not reach x
    int64_t hi = std::min(boundary * kBlock, size());  // reaches x
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (reaches(width(g, mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    return hi;
}

std::shared_ptr<const PrefixWidths> PrefixWidths::of(Graphics& g, const GapBuffer& buffer, int64_t offset,
                                                     int64_t length) {
    Key key{g.TextFontName(), g.TextSizeKey(), g.Bold(), g.Italic(), g.Underline()};
    auto& tables = kept();
    const uint64_t stamp = buffer.changeStamp();
    const auto take = [&](size_t i) {
        // Moves table i to the front and keeps the order of the rest: A B C D with i = 2 becomes C
        // A B D. The new stamp and place let the next question about this run match without
        // reading its text.
        std::rotate(tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(i),
                    tables.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        tables.front()->mStamp = stamp;
        tables.front()->mOffset = offset;
        return std::shared_ptr<const PrefixWidths>(tables.front());
    };
    for (size_t i = 0; i < tables.size(); ++i) {
        const PrefixWidths& t = *tables[i];
        if (t.mStamp == stamp && t.mOffset == offset && t.size() == length && t.mKey == key) return take(i);
    }
    std::u32string copy;
    std::u32string_view text;
    // When no direct view is to be had, text points into copy, which therefore has to live as long
    // as text does.
    if (!buffer.view32(offset, length, text)) {
        copy = buffer.getText32(offset, length);
        text = copy;
    }
    for (size_t i = 0; i < tables.size(); ++i) {
        const PrefixWidths& t = *tables[i];
        if (t.size() == length && t.mKey == key && std::u32string_view(t.mText) == text) return take(i);
    }
    // The constructor is private, so make_shared cannot reach it. The characters are copied
    // because the table outlives the view.
    auto made = std::shared_ptr<PrefixWidths>(new PrefixWidths(g, std::move(key), std::u32string(text)));
    made->mStamp = stamp;
    made->mOffset = offset;
    tables.insert(tables.begin(), made);
    // The new table is at the front, so the one dropped is the least recently used.
    if (tables.size() > kKept) tables.pop_back();
    return made;
}

}  // namespace vornic::editor

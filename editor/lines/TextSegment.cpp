// TextSegment: the table of the font and size pairs that segment widths were
// measured in, and the last pair found per thread, as painting asks for the
// same pair segment after segment.
#include "editor/lines/TextSegment.h"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornic::editor {

namespace {

struct PairHash {
    size_t operator()(const std::pair<std::string, int64_t>& p) const {
        return std::hash<std::string>()(p.first) * 31 + std::hash<int64_t>()(p.second);
    }
};

struct MeasureTable {
    std::mutex lock;
    std::unordered_map<std::pair<std::string, int64_t>, uint16_t, PairHash> keys;
    std::vector<std::pair<FontName, int64_t>> pairs{{FontName(), 0}};  // key 0: "" and 0
};

MeasureTable& table() {
    static MeasureTable instance;
    return instance;
}

}  // namespace

uint16_t TextSegment::measureKey(const FontName& font, int64_t size, bool add) {
    // The last pair found on this thread: painting asks for the same pair
    // segment after segment.
    thread_local FontName lastFontSeen;
    thread_local int64_t lastSizeSeen = 0;
    thread_local uint16_t lastKey = 0;
    if (font == lastFontSeen && size == lastSizeSeen) return lastKey;
    MeasureTable& t = table();
    std::lock_guard guard(t.lock);
    uint16_t key = kUnmatched;
    if (auto at = t.keys.find({font.str(), size}); at != t.keys.end()) {
        key = at->second;
    } else if (font == FontName() && size == 0) {
        key = 0;
    } else if (!add || t.pairs.size() >= kUnmatched) {
        return kUnmatched;  // not kept: an unknown pair is no hit for the next one
    } else {
        key = static_cast<uint16_t>(t.pairs.size());
        t.pairs.emplace_back(font, size);
        t.keys.emplace(std::make_pair(font.str(), size), key);
    }
    lastFontSeen = font;
    lastSizeSeen = size;
    lastKey = key;
    return key;
}

FontName TextSegment::lastFont() const {
    if (mMeasuredWith == kUnmatched) return FontName();
    MeasureTable& t = table();
    std::lock_guard guard(t.lock);
    return t.pairs[mMeasuredWith].first;
}

int64_t TextSegment::lastSize() const {
    if (mMeasuredWith == kUnmatched) return 0;
    MeasureTable& t = table();
    std::lock_guard guard(t.lock);
    return t.pairs[mMeasuredWith].second;
}

}  // namespace vornic::editor

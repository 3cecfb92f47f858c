// The table of interned texts: a fixed array of entries filled once each and
// never freed, so an InternedText is one 32-bit index and reading it takes
// no lock.
#include "editor/support/FontName.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace vornic::editor {

namespace {

constexpr uint32_t kMaxEntries = 4096;

struct Table {
    std::mutex lock;
    std::unordered_map<std::string, uint32_t> index;
    std::atomic<const std::string*> entries[kMaxEntries] = {};
    uint32_t count = 0;

    Table() {
        auto [at, added] = index.emplace(std::string(), 0);
        entries[0].store(&at->first, std::memory_order_release);  // node-based: keys never move
        count = 1;
    }

    uint32_t intern(std::string_view text) {
        std::lock_guard guard(lock);
        if (auto at = index.find(std::string(text)); at != index.end()) return at->second;
        if (count == kMaxEntries) throw std::length_error("too many distinct font names and tab texts");
        auto [at, added] = index.emplace(std::string(text), count);
        entries[count].store(&at->first, std::memory_order_release);
        return count++;
    }
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

InternedText::InternedText(std::string_view text) : mIndex(text.empty() ? 0 : table().intern(text)) {}

const std::string& InternedText::str() const {
    return *table().entries[mIndex].load(std::memory_order_acquire);
}

}  // namespace vornic::editor

// An insertion-ordered map from text keys to values. Iteration follows the
// order in which keys were first inserted; replacing a value keeps its
// place. Lookup is a hash probe and accepts string_view keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornic {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<std::string, V>;

    bool contains(std::string_view key) const { return slotOf(key, TextHash{}(key)) != kNone; }
    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    const V* find(std::string_view key) const {
        const uint32_t at = slotOf(key, TextHash{}(key));
        return at == kNone ? nullptr : &entries_[table_[at]].second;
    }
    V* find(std::string_view key) {
        const uint32_t at = slotOf(key, TextHash{}(key));
        return at == kNone ? nullptr : &entries_[table_[at]].second;
    }

    // Inserts or replaces; a replaced key keeps its position.
    void set(std::string_view key, V value) {
        const size_t hash = TextHash{}(key);
        const uint32_t at = slotOf(key, hash);
        if (at != kNone) {
            entries_[table_[at]].second = std::move(value);
            return;
        }
        if ((entries_.size() + 1) * 2 > table_.size()) grow();
        entries_.emplace_back(std::string(key), std::move(value));
        try {
            hashes_.push_back(hash);
        } catch (...) {
            entries_.pop_back();
            throw;
        }
        place(static_cast<uint32_t>(entries_.size() - 1), hash);
    }

    // Removes a key; later entries move up one place (linear in the size).
    bool erase(std::string_view key) {
        const uint32_t at = slotOf(key, TextHash{}(key));
        if (at == kNone) return false;
        const size_t pos = table_[at];
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
        hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(pos));
        rebuild(table_.size());
        return true;
    }

    void clear() {
        entries_.clear();
        hashes_.clear();
        table_.clear();
    }

    const Entry& at(size_t i) const { return entries_.at(i); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    // The index is open addressing over entry positions: each key is held
    // once (in its entry) with its hash beside it, so an insert costs the
    // entry's own string and no node of a map.
    static constexpr uint32_t kNone = UINT32_MAX;

    // The table slot holding key, or kNone.
    uint32_t slotOf(std::string_view key, size_t hash) const {
        if (table_.empty()) return kNone;
        const size_t mask = table_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t e = table_[i];
            if (e == kNone) return kNone;
            if (hashes_[e] == hash && entries_[e].first == key) return static_cast<uint32_t>(i);
        }
    }
    static void place(std::vector<uint32_t>& table, uint32_t entry, size_t hash) {
        const size_t mask = table.size() - 1;
        size_t i = hash & mask;
        while (table[i] != kNone) i = (i + 1) & mask;
        table[i] = entry;
    }
    void place(uint32_t entry, size_t hash) { place(table_, entry, hash); }
    // A new table of size positions; a refused allocation leaves the old.
    void rebuild(size_t size) {
        std::vector<uint32_t> fresh(size, kNone);
        for (size_t e = 0; e < entries_.size(); ++e) place(fresh, static_cast<uint32_t>(e), hashes_[e]);
        table_.swap(fresh);
    }
    void grow() {
        if (entries_.size() >= kNone / 2) throw std::length_error("OrderedMap too large");
        rebuild(table_.empty() ? 8 : table_.size() * 2);
    }

    std::vector<Entry> entries_;
    std::vector<size_t> hashes_;  // the hash of each entry's key
    std::vector<uint32_t> table_;  // entry positions, kNone where free; a power of two, at most half full
};

}  // namespace vornic

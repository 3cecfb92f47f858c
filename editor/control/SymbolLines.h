// SymbolLines: the record of the lines known to carry document symbols,
// kept by the line objects themselves (so an entry stays with its line
// while lines above it come and go), in the order the highlighter reported
// them: that order is the order in which the symbols are listed.
#pragma once

#include <cstddef>
#include <list>
#include <unordered_map>
#include <vector>

#include "editor/lines/TextLine.h"

namespace vornic::editor {

class SymbolLines {
public:
    // Adds the line at the end; a line already recorded keeps its place.
    void insert(const TextLinePtr& line) {
        if (!line || index_.count(line.get())) return;
        order_.push_back(line);
        index_.emplace(line.get(), std::prev(order_.end()));
    }
    // Forgets the line; false when it was not recorded.
    bool erase(const TextLine* line) {
        const auto it = index_.find(line);
        if (it == index_.end()) return false;
        order_.erase(it->second);
        index_.erase(it);
        return true;
    }
    bool contains(const TextLine* line) const { return index_.count(line) != 0; }
    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    void clear() {
        order_.clear();
        index_.clear();
    }
    // The recorded lines in their order, taken at the time of the call.
    std::vector<TextLinePtr> snapshot() const { return {order_.begin(), order_.end()}; }

private:
    std::list<TextLinePtr> order_;
    std::unordered_map<const TextLine*, std::list<TextLinePtr>::iterator> index_;
};

}  // namespace vornic::editor

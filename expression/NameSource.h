// Where an evaluation finds the values of names: the row, the globals.
// Relation operators pass a view of a row instead of copying it into a
// dictionary; plain dictionaries are TextDict.
#pragma once

#include <string>
#include <string_view>

#include "base/OrderedMap.h"

namespace vornic {

class NameSource {
public:
    virtual ~NameSource() = default;
    // The value stored under name, or nullptr when there is none.
    virtual const std::string* lookup(std::string_view name) const = 0;
};

// A dictionary from names to texts, kept in insertion order.
class TextDict : public OrderedMap<std::string>, public NameSource {
public:
    TextDict() = default;
    TextDict(std::initializer_list<std::pair<std::string, std::string>> init) {
        for (const auto& [k, v] : init) set(k, v);
    }
    const std::string* lookup(std::string_view name) const override { return find(name); }
};

}  // namespace vornic

// Where an evaluation finds the values of names: the row, the globals.
// Relation operators pass a view of a row instead of copying it into a
// dictionary; plain dictionaries are TextDict.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/OrderedMap.h"

namespace vornic {

class NameSource {
public:
    virtual ~NameSource() = default;
    // The value stored under name, or nullptr when there is none.
    virtual const std::string* lookup(std::string_view name) const = 0;
    // The same value as a view, for readers that take it as it stands: a
    // source that must copy a value to hand out a std::string skips the copy.
    // The view stays valid as long as lookup's pointer would.
    virtual std::optional<std::string_view> lookupText(std::string_view name) const {
        if (const std::string* v = lookup(name)) return std::string_view(*v);
        return std::nullopt;
    }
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

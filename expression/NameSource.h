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

    // Places, for sources that show one row after another (a view of a
    // relation's rows): a reader that asks for the same names in every row
    // finds each name's place once per layout and then reads by place.
    // layout() names the current layout, 0 for none; a layout number is
    // never given out twice, so a reader may keep places by it. placeOf
    // gives a name's place in the current layout, or kAbsent (the source
    // holds no such name while the layout lasts) or kAsk (use lookupText);
    // textAt reads the current row at a place.
    static constexpr int64_t kAbsent = -1;
    static constexpr int64_t kAsk = -2;
    virtual uint64_t layout() const { return 0; }
    virtual int64_t placeOf(std::string_view name) const {
        (void)name;
        return kAsk;
    }
    virtual std::string_view textAt(int64_t place) const {
        (void)place;
        return {};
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
    // Most runs have few variables or none: an empty dictionary answers
    // without hashing the name.
    std::optional<std::string_view> lookupText(std::string_view name) const override {
        if (size() == 0) return std::nullopt;
        if (const std::string* v = find(name)) return std::string_view(*v);
        return std::nullopt;
    }
};

}  // namespace vornic

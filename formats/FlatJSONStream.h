// The JSON import's rows read straight from the text: the paths and texts
// of WalkFlatJSON, handed over as the scan meets each scalar, with no
// document built between. A document of a scalar every few bytes would
// otherwise hold more in nodes than its text: the rows are made while the
// text is read once, and nothing else is kept.
#pragma once

#include <charconv>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formats/JsonScanPass.h"

namespace vornic::ImportModule {

enum class FlatJSONStream {
    Done,     // every scalar was handed over
    TooLong,  // a good document whose paths pass the cap: none was handed over past it
    Refused,  // left to the document's reading: see StreamFlatJSON
};

namespace detail {

// The sink of the scan: builds each value's path as WalkFlatJSON does,
// and refuses the documents whose rows it could not give in one pass.
template <typename Take, typename Drop>
struct FlatJSONRows {
    using Kind = JsonValue::Kind;
    // Objects of up to this many members are searched for a repeated name
    // pairwise; a larger one keeps its names in a set.
    static constexpr size_t kFewMembers = 16;

    struct Frame {
        Frame(size_t length, bool isObject) : pathLength(length), object(isObject) {}
        size_t pathLength;  // the length of this container's own path in key
        bool object;
        uint32_t elements = 0;  // an array's elements so far
        size_t namesFrom = 0;   // an object's first name in names
        size_t keptFrom = 0;    // and in kept
        std::unique_ptr<std::unordered_set<std::string_view>> many;  // its names, once it has many
    };

    FlatJSONRows(std::string_view whole, size_t maxBytes, Take& t, Drop& d)
        : text(whole), maxPathBytes(maxBytes), take(t), drop(d) {}

    std::string_view text;  // the whole text: names inside it stay put
    size_t maxPathBytes;
    Take& take;
    Drop& drop;
    size_t pathBytes = 0;
    bool overCap = false;
    uint64_t values = 0;
    std::string key;  // the path of the value being read
    std::vector<Frame> frames;
    std::vector<std::string_view> names;  // the member names of the open objects
    std::deque<std::string> kept;         // those decoded into the scan's room, kept here

    // A document of more values than a node can count is left to the
    // document's reading, which refuses it.
    bool count() { return values++ < UINT32_MAX; }

    // The path of the next value of an array.
    void elementPath() {
        Frame& f = frames.back();
        key.resize(f.pathLength);
        if (!key.empty()) key += ':';
        char digits[24];
        key.append(digits, std::to_chars(digits, digits + sizeof digits, ++f.elements).ptr);
    }

    bool begin(bool object) {
        if (!count()) return false;
        if (!frames.empty() && !frames.back().object) elementPath();
        Frame f(key.size(), object);
        f.namesFrom = names.size();
        f.keptFrom = kept.size();
        frames.push_back(std::move(f));
        return true;
    }

    // A name that is empty or holds ":" could give two values one path;
    // a name given twice in an object keeps its first place and takes its
    // last value. Either way the rows cannot be made as the scan goes.
    bool name(std::string_view name) {
        bool plain = !name.empty();
        for (const char c : name) plain &= c != ':';
        if (!plain) return false;
        Frame& f = frames.back();
        const size_t count = names.size() - f.namesFrom;
        if (f.many == nullptr) {
            for (size_t i = f.namesFrom; i < names.size(); ++i) {
                const std::string_view other = names[i];
                if (other.size() == name.size() && other[0] == name[0] && other == name) return false;
            }
        }
        if (name.data() < text.data() || name.data() >= text.data() + text.size()) {
            name = kept.emplace_back(name);  // decoded: the scan's room is reused
        }
        names.push_back(name);
        if (f.many != nullptr) {
            if (!f.many->insert(name).second) return false;
        } else if (count + 1 > kFewMembers) {
            f.many = std::make_unique<std::unordered_set<std::string_view>>(names.begin() + f.namesFrom, names.end());
        }
        key.resize(f.pathLength);
        if (!key.empty()) key += ':';
        key += name;
        return true;
    }

    bool scalar(Kind, std::string_view value) {
        if (!count()) return false;
        if (!frames.back().object) elementPath();
        if (overCap) return true;
        pathBytes += key.size();
        if (pathBytes > maxPathBytes) {
            overCap = true;
            drop();
            return true;
        }
        take(std::string_view(key), value);
        return true;
    }

    bool close(bool) {
        Frame& f = frames.back();
        names.resize(f.namesFrom);
        kept.resize(f.keptFrom);
        frames.pop_back();
        return true;
    }
};

}  // namespace detail

// Calls take(path, text) for every scalar of the JSON text in document
// order, with WalkFlatJSON's paths, as the scan meets it: Done. Where the
// paths pass maxPathBytes, drop() is called once and nothing more is
// handed over, but the text is read to its end: TooLong when it is a good
// document of plain names none repeated (WalkFlatJSON raises its XPError
// at the same scalar). Refused, at any point (take may have been called),
// for every text whose rows the document's reading must give instead: a
// text that is not JSON or whose root is neither object nor array, a
// member name that is empty, holds ":" or comes twice in its object, a
// text JsonScanner leaves to the general reader.
template <typename Take, typename Drop>
FlatJSONStream StreamFlatJSON(std::string_view text, size_t maxPathBytes, Take&& take, Drop&& drop) {
    // A byte order mark is left to the general reader, which skips it.
    if (text.starts_with("\xEF\xBB\xBF")) return FlatJSONStream::Refused;
    using Sink = detail::FlatJSONRows<std::remove_reference_t<Take>, std::remove_reference_t<Drop>>;
    Sink sink(text, maxPathBytes, take, drop);
    json_scan::JsonScanPass<Sink, false> pass(sink, text.data(), text.data() + text.size());
    if (!pass.run()) return FlatJSONStream::Refused;
    return sink.overCap ? FlatJSONStream::TooLong : FlatJSONStream::Done;
}

}  // namespace vornic::ImportModule

// The walk of the JSON import: every scalar under a node with its path, in
// document order, through an explicit stack. A template, so that the
// import's row maker and the dictionary of ImportFlatJSON are called
// inline for each of millions of scalars.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "base/RunControl.h"
#include "expression/Errors.h"
#include "formats/JsonDocument.h"

namespace vornic::ImportModule {

// The error of paths past the cap.
[[noreturn]] inline void throwPathsTooLong() { throw XPError("Import paths too long", errnum::kTooLarge); }

// Calls take(path, text) for every string, number, true, false and null
// under node, with the paths ImportFlatJSON describes, as the walk meets
// them. Raises XPError (errnum::kTooLarge) once the paths handed over pass
// maxPathBytes. Where the document's names are plain
// (JsonDocument::namesArePlain) no path comes twice, so these are the
// entries of ImportFlatJSON in its order, without a dictionary to find
// repeats in.
template <typename Take>
void WalkFlatJSON(const JsonValue& node, std::string_view path, size_t maxPathBytes, Take&& take) {
    size_t pathBytes = 0;
    std::string key(path);  // the path of the value being visited
    struct Frame {
        JsonValue node;
        size_t count;       // its members or elements
        bool array;
        size_t pathLength;  // the length of this node's own path in key
        size_t next = 0;    // its next member or element
    };
    std::vector<Frame> stack;
    stack.push_back({node, node.count(), node.isArray(), key.size()});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.count) {
            stack.pop_back();
            continue;
        }
        const size_t i = frame.next++;
        // The child's node is found once, for its name, its kind and its text.
        const JsonValue value = frame.node.at(i);
        key.resize(frame.pathLength);
        if (!key.empty()) key += ':';
        if (frame.array) {
            char digits[24];
            key.append(digits, std::to_chars(digits, digits + sizeof digits, i + 1).ptr);
        } else {
            key += value.name();
        }
        if (value.isNode()) {
            stack.push_back({value, value.count(), value.isArray(), key.size()});  // frame is not used after this
        } else {
            pathBytes += key.size();
            if (pathBytes > maxPathBytes) throwPathsTooLong();
            take(std::string_view(key), value.text());
        }
        yieldPoint();
    }
}

}  // namespace vornic::ImportModule

// Flattening a JSON document into path/text pairs for the import command.
// One result dictionary is filled in walk order. Setting the entries of a
// depth-first walk into one insertion-ordered map gives the same entries, in
// the same order and with the same last values, as building a dictionary per
// level and copying each child's entries up into its parent.
#include <charconv>

#include "DocumentError.h"
#include "ImportModule.h"
#include "base/RunControl.h"
#include "expression/Errors.h"

namespace vornic::ImportModule {

void WalkFlatJSON(const JsonValue& node, std::string_view path, size_t maxPathBytes,
                  const std::function<void(std::string_view path, std::string_view text)>& take) {
    size_t pathBytes = 0;
    std::string key(path);  // the path of the value being visited
    struct Frame {
        JsonValue node;
        size_t pathLength;  // the length of this node's own path in key
        size_t next = 0;    // its next member or element
    };
    std::vector<Frame> stack;
    stack.push_back({node, key.size()});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.node.count()) {
            stack.pop_back();
            continue;
        }
        const size_t i = frame.next++;
        key.resize(frame.pathLength);
        if (!key.empty()) key += ':';
        if (frame.node.isArray()) {
            char digits[24];
            key.append(digits, std::to_chars(digits, digits + sizeof digits, i + 1).ptr);
        } else {
            key += frame.node.memberName(i);
        }
        const JsonValue value = frame.node.at(i);
        if (value.isNode()) {
            stack.push_back({value, key.size()});  // frame is not used after this
        } else {
            pathBytes += key.size();
            if (pathBytes > maxPathBytes) throw XPError("Import paths too long", errnum::kTooLarge);
            take(key, value.text());
        }
        yieldPoint();
    }
}

TextDict ImportFlatJSON(const JsonValue& node, std::string_view path, size_t maxPathBytes) {
    TextDict result;
    WalkFlatJSON(node, path, maxPathBytes,
                 [&](std::string_view key, std::string_view text) { result.set(key, std::string(text)); });
    return result;
}

TextDict FlattenJSONContent(std::string_view content) {
    const JsonDocument doc = JsonDocument::Parse(content);
    return ImportFlatJSON(doc.root(), "");
}

}  // namespace vornic::ImportModule

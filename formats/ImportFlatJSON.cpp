// Flattening a JSON document into path/text pairs for the import command.
// One result dictionary is filled in walk order. Setting the entries of a
// depth-first walk into one insertion-ordered map gives the same entries, in
// the same order and with the same last values, as building a dictionary per
// level and copying each child's entries up into its parent.
#include "DocumentError.h"
#include "FlatJSONWalk.h"
#include "ImportModule.h"

namespace vornic::ImportModule {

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

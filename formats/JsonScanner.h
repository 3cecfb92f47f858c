// The quick reading of a JSON document: one pass over a copy of the text,
// strings decoded where they stand, nodes filed as they close.
#pragma once

#include <string_view>

namespace vornic {

class JsonDocument;

class JsonScanner {
public:
    // Reads text into doc (a fresh document) and returns true, or returns
    // false for any text it does not take: every text that is not JSON,
    // a root that is not an object or an array, a leading byte order mark,
    // a text or document past the node's sizes. The general reader then
    // reads it again, for its result or its exact message; on every text
    // this takes, it gives the same document.
    static bool Scan(std::string_view text, JsonDocument& doc);

private:
    struct DocumentSink;
};

}  // namespace vornic

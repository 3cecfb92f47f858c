// The document's character store starts as a copy of the text: a string
// without escapes is then already where its node points, and one with
// escapes is decoded over its own written form, which is never shorter.
// Numbers, true, false and null keep their written text in place. The
// copy's terminating NUL stops every scanning loop at the end, so the
// loops test the end only where they meet a NUL.
#include "JsonScanner.h"

#include <cstdint>
#include <vector>

#include "JsonDocument.h"
#include "JsonScanPass.h"

namespace vornic {

// Files each value as a node of the document as the pass meets it; a
// container's children are gathered in pending until it closes.
struct JsonScanner::DocumentSink {
    using Node = JsonDocument::Node;
    using Kind = JsonValue::Kind;

    JsonDocument& doc;
    const char* base;               // the character store's first byte
    std::vector<uint32_t> open;     // containers being filled, innermost last
    std::vector<size_t> openFrom;   // where each one's children start in pending
    std::vector<uint32_t> pending;  // children of the open containers
    uint64_t keyAt = 0;             // the member name waiting for its value
    uint32_t keyLength = 0;

    bool add(Kind kind, std::string_view text) {
        if (doc.nodes_.size() >= UINT32_MAX) return false;
        Node node(kind);
        node.setDataAt(static_cast<uint64_t>(text.data() - base));
        node.dataLength = static_cast<uint32_t>(text.size());
        if (!open.empty()) {
            // An element of an array has no name: the key is cleared after every value.
            node.nameAt = keyAt;
            node.nameLength = keyLength;
            keyAt = 0;
            keyLength = 0;
            pending.push_back(static_cast<uint32_t>(doc.nodes_.size()));
        }
        doc.nodes_.push_back(node);
        return true;
    }

    bool begin(bool object) {
        const auto index = static_cast<uint32_t>(doc.nodes_.size());
        if (!add(object ? Kind::Object : Kind::Array, std::string_view(base, 0))) return false;
        open.push_back(index);
        openFrom.push_back(pending.size());
        return true;
    }

    bool name(std::string_view name) {
        doc.noteName(name);
        keyAt = static_cast<uint64_t>(name.data() - base);
        keyLength = static_cast<uint32_t>(name.size());
        return true;
    }

    bool scalar(Kind kind, std::string_view text) { return add(kind, text); }

    bool close(bool object) {
        doc.closeNode(open.back(), pending, openFrom.back(), object);
        open.pop_back();
        openFrom.pop_back();
        return true;
    }
};

bool JsonScanner::Scan(std::string_view text, JsonDocument& doc) {
    // A byte order mark is left to the general reader, which skips it.
    if (text.starts_with("\xEF\xBB\xBF")) return false;
    doc.reserveFor(text, false);
    doc.chars_.assign(text);
    DocumentSink sink{doc, doc.chars_.data(), {}, {}, {}};
    json_scan::JsonScanPass<DocumentSink, true> pass(sink, doc.chars_.data(), doc.chars_.data() + doc.chars_.size());
    return pass.run();
}

}  // namespace vornic

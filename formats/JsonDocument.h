// A parsed JSON document as the formats read it: objects keep their members
// in document order, numbers keep the text they were written with, and no
// walk over it recurses, so nesting of any depth costs heap, not stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vornic {

class JsonDocument;

// One value of a document, seen through its document (cheap to copy; valid
// while the document lives).
class JsonValue {
public:
    enum class Kind : uint8_t { Object, Array, String, Number, True, False, Null };

    Kind kind() const;
    // An object or an array: what the readers call a node.
    bool isNode() const { return kind() == Kind::Object || kind() == Kind::Array; }
    bool isArray() const { return kind() == Kind::Array; }
    // Members of an object, elements of an array; 0 for a scalar.
    size_t count() const;
    // The element or member value at a 0-based position (< count()).
    JsonValue at(size_t i) const;
    // The name of the member at position i of an object (< count()).
    std::string_view memberName(size_t i) const;
    // This value's own name as a member of an object; empty elsewhere.
    std::string_view name() const;
    // The text of a scalar: a string's characters, a number as written,
    // "true", "false" or "null". Empty for a node.
    std::string_view text() const;
    // The value as compact JSON text (numbers as written).
    std::string compactText() const;

private:
    friend class JsonDocument;
    JsonValue(const JsonDocument* doc, uint32_t index) : doc_(doc), index_(index) {}
    [[noreturn]] static void throwOutOfRange();
    const JsonDocument* doc_;
    uint32_t index_;
};

class JsonDocument {
public:
    // Parses text. A text that is not one JSON value, or whose value is not
    // an object or an array, raises DocumentError with the reader's message.
    // A member name that occurs twice in an object keeps its first place
    // and takes the later value.
    // A text is read by JsonScanner in one pass; one it does not take (any
    // fault, a byte order mark) is read again by the general reader, whose
    // message the error carries.
    static JsonDocument Parse(std::string_view text);
    // The same reading by the general reader alone (tests hold the two
    // readings to each other).
    static JsonDocument ParseWithReader(std::string_view text);

    JsonValue root() const { return JsonValue(this, 0); }

    // No member name is empty or holds a ":", so the import's paths of two
    // different values can never be the same text.
    bool namesArePlain() const { return namesArePlain_; }
    // At least the number of strings, numbers, true, false and null in the
    // document (more where a repeated name dropped a value): room to reserve.
    size_t scalarsAtMost() const { return nodes_.size() - containers_; }

    // The same values, member names and order (where the texts are kept
    // may differ).
    bool operator==(const JsonDocument& other) const;

private:
    friend class JsonValue;
    friend struct JsonBuilder;
    friend class JsonScanner;

    // Room for the document of text, so that its vectors are never copied
    // as they grow (the character store too when withChars).
    void reserveFor(std::string_view text, bool withChars);
    // Leaves one member per name among members[from...]: a name given
    // twice keeps the place of its first member and the value of its last.
    void mergeRepeatedNames(std::vector<uint32_t>& members, size_t from) const;
    // Ends the open container at node: its children are pending[from...]
    // (members merged by name in an object), moved to the child store.
    void closeNode(uint32_t node, std::vector<uint32_t>& pending, size_t from, bool object);
    // Notes a member name for namesArePlain().
    void noteName(std::string_view name) {
        // Names are short: a plain loop costs less than a call to memchr.
        bool plain = !name.empty();
        for (const char c : name) plain &= c != ':';
        if (!plain) namesArePlain_ = false;
    }

    // A value in 24 bytes (a large document holds millions): its texts live
    // in chars_, a container's members or elements are a run of children_.
    // The kind rides in the top byte of the data position, which no store
    // in an address space comes near.
    struct Node {
        explicit Node(JsonValue::Kind kind) : data_(uint64_t(kind) << 56) {}
        JsonValue::Kind kind() const { return static_cast<JsonValue::Kind>(data_ >> 56); }
        // A scalar's text in chars_, or the first child in children_.
        uint64_t dataAt() const { return data_ & kAtMask; }
        void setDataAt(uint64_t at) { data_ = (data_ & ~kAtMask) | at; }

        uint64_t nameAt = 0;  // the member name in chars_, inside an object
        uint32_t nameLength = 0;
        uint32_t dataLength = 0;  // the text's length, or the number of children

    private:
        static constexpr uint64_t kAtMask = (uint64_t{1} << 56) - 1;
        uint64_t data_;
    };
    static_assert(sizeof(Node) == 24);
    std::string_view chars(uint64_t at, uint32_t length) const { return {chars_.data() + at, length}; }
    const Node& child(const Node& n, size_t i) const;

    std::vector<Node> nodes_;
    std::vector<uint32_t> children_;
    std::string chars_;
    bool namesArePlain_ = true;
    size_t containers_ = 0;  // objects and arrays closed
};

// The accessors are read once or more per value of every row: inline.
inline JsonValue::Kind JsonValue::kind() const { return doc_->nodes_[index_].kind(); }

inline size_t JsonValue::count() const { return isNode() ? doc_->nodes_[index_].dataLength : 0; }

inline JsonValue JsonValue::at(size_t i) const {
    const JsonDocument::Node& n = doc_->nodes_[index_];
    if (!isNode() || i >= n.dataLength) throwOutOfRange();
    return JsonValue(doc_, doc_->children_[n.dataAt() + i]);
}

inline std::string_view JsonValue::memberName(size_t i) const {
    const JsonDocument::Node& m = doc_->child(doc_->nodes_[index_], i);
    return doc_->chars(m.nameAt, m.nameLength);
}

inline std::string_view JsonValue::name() const {
    const JsonDocument::Node& n = doc_->nodes_[index_];
    return doc_->chars(n.nameAt, n.nameLength);
}

inline std::string_view JsonValue::text() const {
    const JsonDocument::Node& n = doc_->nodes_[index_];
    return isNode() ? std::string_view() : doc_->chars(n.dataAt(), n.dataLength);
}

inline const JsonDocument::Node& JsonDocument::child(const Node& n, size_t i) const {
    return nodes_[children_[n.dataAt() + i]];
}

}  // namespace vornic

// Building a JsonDocument through the event interface of nlohmann-json: its
// parser keeps its own state on the heap and hands number tokens over with
// their text, so the tree keeps document order and numbers as written. The
// tree is a flat vector of nodes; walks over it use explicit stacks.
#include "JsonDocument.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "DocumentError.h"
#include "base/RunControl.h"
#include "expression/TextExtensions.h"

namespace vornic {

namespace {

using json = nlohmann::json;
using Kind = JsonValue::Kind;

template <typename Int>
std::string decimal(Int v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

// The reader's message without its "[json.exception.parse_error.101] " tag.
std::string readerMessage(const std::string& what) {
    if (what.starts_with("[json.exception.")) {
        const size_t close = what.find("] ");
        if (close != std::string::npos) return what.substr(close + 2);
    }
    return what;
}

}  // namespace

// The event receiver: appends a node per value and files it under the
// container that is open.
struct JsonBuilder {
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    JsonDocument& doc;
    std::vector<uint32_t> open;  // containers being filled, innermost last
    std::string pendingKey;      // the member name waiting for its value
    std::string error;

    uint32_t add(Kind kind, std::string text = {}) {
        const auto index = static_cast<uint32_t>(doc.nodes_.size());
        std::string name;
        if (!open.empty()) {
            JsonDocument::Node& parent = doc.nodes_[open.back()];
            if (parent.kind == Kind::Object) name = std::move(pendingKey);
            parent.children.push_back(index);
        }
        doc.nodes_.push_back({kind, std::move(name), std::move(text), {}});
        return index;
    }

    bool null() { return add(Kind::Null, "null"), true; }
    bool boolean(bool v) { return add(v ? Kind::True : Kind::False, v ? "true" : "false"), true; }
    // The parser reports a token with a minus sign as a signed integer and
    // one without as unsigned, so "-0" arrives as the signed 0.
    bool number_integer(number_integer_t v) { return add(Kind::Number, v == 0 ? "-0" : decimal(v)), true; }
    bool number_unsigned(number_unsigned_t v) { return add(Kind::Number, decimal(v)), true; }
    bool number_float(number_float_t, const string_t& written) { return add(Kind::Number, written), true; }
    bool string(string_t& v) { return add(Kind::String, std::move(v)), true; }
    bool binary(binary_t&) { return false; }  // JSON text has no binary values
    bool key(string_t& name) {
        pendingKey = std::move(name);
        return true;
    }
    bool start_object(std::size_t) {
        open.push_back(add(Kind::Object));
        return true;
    }
    bool start_array(std::size_t) {
        open.push_back(add(Kind::Array));
        return true;
    }
    bool end_array() {
        open.pop_back();
        yieldPoint();
        return true;
    }
    bool end_object() {
        mergeRepeatedNames(doc.nodes_[open.back()].children);
        open.pop_back();
        yieldPoint();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = readerMessage(e.what());
        return false;
    }

    // A name given twice keeps the place of its first member and the value
    // of its last, as a dictionary of members would.
    void mergeRepeatedNames(std::vector<uint32_t>& members) {
        if (members.size() < 2) return;
        std::unordered_map<std::string_view, size_t> at;
        at.reserve(members.size());
        std::vector<uint32_t> merged;
        merged.reserve(members.size());
        for (uint32_t m : members) {
            const auto [it, fresh] = at.emplace(doc.nodes_[m].name, merged.size());
            if (fresh) {
                merged.push_back(m);
            } else {
                merged[it->second] = m;
            }
        }
        if (merged.size() != members.size()) members = std::move(merged);
    }
};

JsonDocument JsonDocument::Parse(std::string_view text) {
    JsonDocument doc;
    JsonBuilder builder{doc, {}, {}, {}};
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    if (!ok) throw DocumentError(builder.error.empty() ? "JSON text could not be read" : builder.error);
    if (doc.nodes_.empty() || !doc.root().isNode()) {
        throw DocumentError("JSON document is neither an object nor an array");
    }
    return doc;
}

JsonValue::Kind JsonValue::kind() const { return doc_->nodes_[index_].kind; }
size_t JsonValue::count() const { return doc_->nodes_[index_].children.size(); }
JsonValue JsonValue::at(size_t i) const { return JsonValue(doc_, doc_->nodes_[index_].children.at(i)); }
const std::string& JsonValue::memberName(size_t i) const {
    return doc_->nodes_[doc_->nodes_[index_].children.at(i)].name;
}
const std::string& JsonValue::text() const { return doc_->nodes_[index_].text; }

std::string JsonValue::compactText() const {
    const auto& nodes = doc_->nodes_;
    std::string out;
    auto scalar = [&](const JsonDocument::Node& n) {
        if (n.kind == Kind::String) {
            out += '"';
            out += TextExtensions::JSONescape(n.text);
            out += '"';
        } else {
            out += n.text;
        }
    };
    // Each frame is a container and the position of its next child.
    std::vector<std::pair<uint32_t, size_t>> stack;
    auto enter = [&](uint32_t index) {
        const JsonDocument::Node& n = nodes[index];
        if (n.kind == Kind::Object || n.kind == Kind::Array) {
            out += n.kind == Kind::Object ? '{' : '[';
            stack.emplace_back(index, 0);
        } else {
            scalar(n);
        }
    };
    enter(index_);
    while (!stack.empty()) {
        auto& [index, next] = stack.back();
        const JsonDocument::Node& n = nodes[index];
        if (next == n.children.size()) {
            out += n.kind == Kind::Object ? '}' : ']';
            stack.pop_back();
            continue;
        }
        if (next > 0) out += ',';
        const uint32_t child = n.children[next++];
        if (n.kind == Kind::Object) {
            out += '"';
            out += TextExtensions::JSONescape(nodes[child].name);
            out += "\":";
        }
        enter(child);  // may grow the stack: the references above are not used after it
    }
    return out;
}

}  // namespace vornic

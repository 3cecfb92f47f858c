// The JsonDocument: read by JsonScanner, or, for the texts it leaves, built
// through the event interface of nlohmann-json, whose parser keeps its own
// state on the heap and hands number tokens over with their text, so the
// tree keeps document order and numbers as written either way. The tree is
// a flat vector of nodes; walks over it use explicit stacks.
#include "JsonDocument.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

#include "DocumentError.h"
#include "JsonScanner.h"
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

// A number token whose value lies beyond the range of a double ("1e400"),
// which the reader refuses although the document keeps numbers as written.
struct Overflow {
    size_t ordinal;  // among all number tokens of the document, from 0
    std::string written;
};

// strtod in the C locale: the user's locale may read "," as the decimal
// point, and JSON always writes ".".
double strtodC(const char* text) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c != nullptr ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

// The reader writes the token's decimal point as the user's locale has it
// (a "," in many): the token as written has ".".
std::string asWritten(std::string token) {
    for (char& ch : token) {
        if (!(ch >= '0' && ch <= '9') && ch != '-' && ch != '+' && ch != 'e' && ch != 'E') ch = '.';
    }
    return token;
}

// Finds the number tokens outside strings whose value overflows a double,
// in document order, and returns the text with each blanked to spaces and
// "0e0" (such a token is at least five characters long): the same length,
// so every later position and error column stays as it was. The stand-in
// ends where the token ended and cannot be continued by what follows (a
// "." or an "e" after an exponent starts a new token), nor joined to what
// precedes, so the reader cuts the text into the same tokens: a number
// written against another ("0.1-1e400") or followed by ".5" stays an error
// instead of reading as one number. Numbers are counted as the reader
// reports them, one per token.
std::string blankOverflows(std::string_view text, std::vector<Overflow>& found) {
    std::string out(text);
    size_t ordinal = 0;
    const size_t n = text.size();
    auto isDigit = [&](size_t i) { return i < n && text[i] >= '0' && text[i] <= '9'; };
    auto digits = [&](size_t i) {
        while (isDigit(i)) ++i;
        return i;
    };
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < n && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // The token as the reader's lexer cuts it ("01" is "0" and
            // "1"). Where the lexer fails the reader stops, and no number
            // after that point is read.
            const size_t start = i;
            if (c == '-') ++i;
            if (!isDigit(i)) break;
            i = text[i] == '0' ? i + 1 : digits(i);
            bool fraction = false;
            if (i < n && text[i] == '.') {
                if (!isDigit(i + 1)) break;
                i = digits(i + 1);
                fraction = true;
            }
            if (i < n && (text[i] == 'e' || text[i] == 'E')) {
                ++i;
                if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
                if (!isDigit(i)) break;
                i = digits(i);
                fraction = true;
            }
            const std::string token(text.substr(start, i - start));
            // Integers up to 19 digits are read as integers; longer ones
            // and every other number as a double.
            if (fraction || token.size() > 19) {
                const double value = strtodC(token.c_str());
                if (value == HUGE_VAL || value == -HUGE_VAL) {
                    found.push_back({ordinal, token});
                    out.replace(start, token.size(), std::string(token.size() - 3, ' ') + "0e0");
                }
            }
            ++ordinal;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace

// The event receiver: appends a node per value, its texts to the character
// store, and the children of the open containers to one stack, from which
// each container takes its run when it closes.
struct JsonBuilder {
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;
    using Node = JsonDocument::Node;

    explicit JsonBuilder(JsonDocument& d) : doc(d) {}

    JsonDocument& doc;
    std::vector<uint32_t> open;     // containers being filled, innermost last
    std::vector<size_t> openFrom;   // where each one's children start in pending
    std::vector<uint32_t> pending;  // children of the open containers
    uint64_t keyAt = 0;             // the member name waiting for its value
    uint32_t keyLength = 0;
    std::string error;
    bool overflowed = false;  // the error is a number beyond the double range
    // Numbers blanked by blankOverflows, put back as written.
    std::vector<Overflow> overflows;
    size_t numbers = 0;       // number tokens seen so far
    size_t nextOverflow = 0;  // the first of overflows not yet put back

    // Texts longer than a node can describe are refused, not cut.
    uint32_t store(std::string_view text, uint64_t& at) {
        if (text.size() > UINT32_MAX) throw DocumentError("JSON text too long");
        at = doc.chars_.size();
        doc.chars_ += text;
        return static_cast<uint32_t>(text.size());
    }

    uint32_t add(Kind kind, std::string_view text = {}) {
        if (doc.nodes_.size() >= UINT32_MAX) throw DocumentError("JSON document too large");
        const auto index = static_cast<uint32_t>(doc.nodes_.size());
        Node node(kind);
        if (!open.empty()) {
            if (doc.nodes_[open.back()].kind() == Kind::Object) {
                node.nameAt = keyAt;
                node.nameLength = keyLength;
            }
            pending.push_back(index);
        }
        if (!text.empty()) {
            uint64_t at;
            node.dataLength = store(text, at);
            node.setDataAt(at);
        }
        doc.nodes_.push_back(node);
        yieldPoint();  // a long array of scalars closes only at its end
        return index;
    }

    bool null() { return add(Kind::Null, "null"), true; }
    bool boolean(bool v) { return add(v ? Kind::True : Kind::False, v ? "true" : "false"), true; }
    // The parser reports a token with a minus sign as a signed integer and
    // one without as unsigned, so "-0" arrives as the signed 0.
    bool number_integer(number_integer_t v) { return number(v == 0 ? "-0" : decimal(v)); }
    bool number_unsigned(number_unsigned_t v) { return number(decimal(v)); }
    bool number_float(number_float_t, const string_t& written) { return number(asWritten(written)); }
    bool number(std::string_view text) {
        const size_t ordinal = numbers++;
        if (nextOverflow < overflows.size() && overflows[nextOverflow].ordinal == ordinal) {
            text = overflows[nextOverflow++].written;
        }
        add(Kind::Number, text);
        return true;
    }
    bool string(string_t& v) { return add(Kind::String, v), true; }
    bool binary(binary_t&) { return false; }  // JSON text has no binary values
    bool key(string_t& name) {
        doc.noteName(name);
        keyLength = store(name, keyAt);
        return true;
    }
    bool start_object(std::size_t) { return begin(Kind::Object); }
    bool start_array(std::size_t) { return begin(Kind::Array); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = readerMessage(e.what());
        overflowed = e.id == 406;
        return false;
    }

    bool begin(Kind kind) {
        const uint32_t index = add(kind);
        open.push_back(index);
        openFrom.push_back(pending.size());
        return true;
    }

    bool end() {
        doc.closeNode(open.back(), pending, openFrom.back(), doc.nodes_[open.back()].kind() == Kind::Object);
        open.pop_back();
        openFrom.pop_back();
        yieldPoint();
        return true;
    }

};

void JsonDocument::reserveFor(std::string_view text, bool withChars) {
    // Small texts grow as they go; a reservation pays for large ones.
    if (text.size() < (size_t{1} << 16)) return;
    // Every value but the root follows a ",", ":", "[" or "{" of its own,
    // and no stored text is longer than the text it was read from.
    // Over-counting (such characters inside strings) only reserves address
    // space that is never touched.
    size_t marks = 1;
    // Counted a block at a time in bytes, so that the loop runs on vectors.
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.size(), at + 255);
        uint8_t block = 0;
        for (; at < end; ++at) {
            const char c = text[at];
            block += static_cast<uint8_t>((c == ',') | (c == ':') | (c == '[') | (c == '{'));
        }
        marks += block;
    }
    try {
        nodes_.reserve(marks);
        children_.reserve(marks);
        if (withChars) chars_.reserve(text.size());
    } catch (const std::exception&) {
        // No room for the bound: the vectors grow as they need instead.
    }
}

void JsonDocument::closeNode(uint32_t index, std::vector<uint32_t>& pending, size_t from, bool object) {
    if (object) mergeRepeatedNames(pending, from);
    ++containers_;
    Node& node = nodes_[index];
    node.setDataAt(children_.size());
    node.dataLength = static_cast<uint32_t>(pending.size() - from);
    children_.insert(children_.end(), pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
    pending.resize(from);
}

void JsonDocument::mergeRepeatedNames(std::vector<uint32_t>& members, size_t from) const {
    // Objects of up to this many members are checked for repeated names
    // pairwise instead of through a map.
    constexpr size_t kFewMembers = 16;
    const size_t count = members.size() - from;
    if (count < 2) return;
    auto nameOf = [&](uint32_t m) {
        const Node& n = nodes_[m];
        return chars(n.nameAt, n.nameLength);
    };
    if (count <= kFewMembers) {
        // A row's handful of members: comparing each with those before
        // it costs less than a map, and mostly finds no repeat at all.
        // The lengths and first bytes tell most names apart without a call
        // to compare the rest.
        auto sameName = [&](const Node& a, const Node& b) {
            return a.nameLength == b.nameLength &&
                   (a.nameLength == 0 || (chars_[a.nameAt] == chars_[b.nameAt] &&
                                          chars(a.nameAt, a.nameLength) == chars(b.nameAt, b.nameLength)));
        };
        bool repeated = false;
        for (size_t i = from + 1; i < members.size() && !repeated; ++i) {
            const Node& name = nodes_[members[i]];
            for (size_t j = from; j < i; ++j) {
                if (sameName(nodes_[members[j]], name)) {
                    repeated = true;
                    break;
                }
            }
        }
        if (!repeated) return;
    }
    std::unordered_map<std::string_view, size_t> at;
    at.reserve(count);
    size_t kept = from;
    for (size_t i = from; i < members.size(); ++i) {
        const auto [it, fresh] = at.emplace(nameOf(members[i]), kept);
        if (fresh) {
            members[kept++] = members[i];
        } else {
            members[it->second] = members[i];
        }
    }
    members.resize(kept);
}

JsonDocument JsonDocument::Parse(std::string_view text) {
    {
        JsonDocument doc;
        if (JsonScanner::Scan(text, doc)) return doc;
    }  // what the scan filled is given back before the reader starts
    return ParseWithReader(text);
}

JsonDocument JsonDocument::ParseWithReader(std::string_view text) {
    JsonDocument doc;
    doc.reserveFor(text, true);
    JsonBuilder builder{doc};
    bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    if (!ok && builder.overflowed) {
        // A number beyond the double range: read again with such numbers
        // blanked, and keep them as written.
        std::vector<Overflow> overflows;
        const std::string blanked = blankOverflows(text, overflows);
        doc = JsonDocument();
        doc.reserveFor(blanked, true);
        JsonBuilder again{doc};
        again.overflows = std::move(overflows);
        ok = json::sax_parse(blanked.begin(), blanked.end(), &again, json::input_format_t::json, true);
        builder.error = std::move(again.error);
    }
    if (!ok) throw DocumentError(builder.error.empty() ? "JSON text could not be read" : builder.error);
    if (doc.nodes_.empty() || !doc.root().isNode()) {
        throw DocumentError("JSON document is neither an object nor an array");
    }
    return doc;
}

bool JsonDocument::operator==(const JsonDocument& other) const {
    if (nodes_.size() != other.nodes_.size() || children_ != other.children_) return false;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const Node& a = nodes_[i];
        const Node& b = other.nodes_[i];
        if (a.kind() != b.kind() || chars(a.nameAt, a.nameLength) != other.chars(b.nameAt, b.nameLength)) return false;
        const bool node = a.kind() == Kind::Object || a.kind() == Kind::Array;
        if (node ? a.dataAt() != b.dataAt() || a.dataLength != b.dataLength
                 : chars(a.dataAt(), a.dataLength) != other.chars(b.dataAt(), b.dataLength)) {
            return false;
        }
    }
    return namesArePlain_ == other.namesArePlain_;
}

void JsonValue::throwOutOfRange() { throw std::out_of_range("JsonValue::at"); }

std::string JsonValue::compactText() const {
    std::string out;
    // Each frame is a container and the position of its next child.
    std::vector<std::pair<JsonValue, size_t>> stack;
    auto enter = [&](const JsonValue& v) {
        switch (v.kind()) {
            case Kind::Object: out += '{'; break;
            case Kind::Array: out += '['; break;
            case Kind::String:
                out += '"';
                out += TextExtensions::JSONescape(v.text());
                out += '"';
                return;
            default: out += v.text(); return;
        }
        stack.emplace_back(v, 0);
    };
    enter(*this);
    while (!stack.empty()) {
        auto& [container, next] = stack.back();
        if (next == container.count()) {
            out += container.isArray() ? ']' : '}';
            stack.pop_back();
            continue;
        }
        if (next > 0) out += ',';
        const size_t i = next++;
        if (!container.isArray()) {
            out += '"';
            out += TextExtensions::JSONescape(container.memberName(i));
            out += "\":";
        }
        enter(container.at(i));  // may grow the stack: the references above are not used after it
    }
    return out;
}

}  // namespace vornic

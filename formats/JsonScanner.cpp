// The document's character store starts as a copy of the text: a string
// without escapes is then already where its node points, and one with
// escapes is decoded over its own written form, which is never shorter.
// Numbers, true, false and null keep their written text in place. The
// copy's terminating NUL stops every scanning loop at the end, so the
// loops test the end only where they meet a NUL.
#include "JsonScanner.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "JsonDocument.h"
#include "base/RunControl.h"

namespace vornic {

namespace {

using Kind = JsonValue::Kind;

// Bytes a string's characters stop at: the quote, the backslash, control
// characters (the NUL after the text among them) and every byte of a
// multi-byte UTF-8 sequence, which is checked.
constexpr std::array<bool, 256> kStringStop = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    for (int c = 0x80; c < 0x100; ++c) t[c] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}();

constexpr std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> t{};
    t[' '] = t['\t'] = t['\n'] = t['\r'] = true;
    return t;
}();

inline bool digit(char c) { return c >= '0' && c <= '9'; }

inline bool within(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The length of the well-formed UTF-8 sequence at s (its lead byte is at
// least 0x80), or 0: no overlong forms, no surrogates, nothing past
// U+10FFFF. A NUL stops the checks before the text's end.
size_t sequenceLength(const unsigned char* s) {
    const unsigned char c = s[0];
    auto tail = [](unsigned char b) { return within(b, 0x80, 0xBF); };
    if (within(c, 0xC2, 0xDF)) return tail(s[1]) ? 2 : 0;
    if (c == 0xE0) return within(s[1], 0xA0, 0xBF) && tail(s[2]) ? 3 : 0;
    if (within(c, 0xE1, 0xEC) || within(c, 0xEE, 0xEF)) return tail(s[1]) && tail(s[2]) ? 3 : 0;
    if (c == 0xED) return within(s[1], 0x80, 0x9F) && tail(s[2]) ? 3 : 0;
    if (c == 0xF0) return within(s[1], 0x90, 0xBF) && tail(s[2]) && tail(s[3]) ? 4 : 0;
    if (within(c, 0xF1, 0xF3)) return tail(s[1]) && tail(s[2]) && tail(s[3]) ? 4 : 0;
    if (c == 0xF4) return within(s[1], 0x80, 0x8F) && tail(s[2]) && tail(s[3]) ? 4 : 0;
    return 0;
}

// The four hex digits at s as a number, or -1.
int32_t hex4(const char* s) {
    int32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return -1;
        }
        v = v * 16 + d;
    }
    return v;
}

char* putUtf8(char* w, uint32_t cp) {
    if (cp < 0x80) {
        *w++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *w++ = static_cast<char>(0xC0 | (cp >> 6));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (cp >> 12));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *w++ = static_cast<char>(0xF0 | (cp >> 18));
        *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return w;
}

}  // namespace

// One scan: the position in the copy, and the containers still open.
struct JsonScanner::Pass {
    using Node = JsonDocument::Node;

    JsonDocument& doc;
    char* base;  // the copy's first byte
    char* end;   // its end, where a NUL stands
    char* p;
    std::vector<uint32_t> open;     // containers being filled, innermost last
    std::vector<size_t> openFrom;   // where each one's children start in pending
    std::vector<bool> openObject;   // whether each one is an object
    std::vector<uint32_t> pending;  // children of the open containers
    uint64_t keyAt = 0;             // the member name waiting for its value
    uint32_t keyLength = 0;

    void skipSpace() {
        while (kSpace[static_cast<unsigned char>(*p)]) ++p;
    }

    // Reads the string whose opening quote is at p, leaving p after its
    // closing quote and its decoded characters at at/length.
    bool string(uint64_t& at, uint32_t& length) {
        char* const start = ++p;
        char* q = start;
        while (!kStringStop[static_cast<unsigned char>(*q)]) ++q;
        char* w = q;  // where the next decoded character goes
        while (*q != '"') {
            const auto c = static_cast<unsigned char>(*q);
            if (c == '\\') {
                const char e = q[1];
                char out;
                switch (e) {
                    case '"': out = '"'; break;
                    case '\\': out = '\\'; break;
                    case '/': out = '/'; break;
                    case 'b': out = '\b'; break;
                    case 'f': out = '\f'; break;
                    case 'n': out = '\n'; break;
                    case 'r': out = '\r'; break;
                    case 't': out = '\t'; break;
                    case 'u': {
                        int32_t cp = hex4(q + 2);
                        if (cp < 0) return false;
                        q += 6;
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            // A high surrogate must be followed by an escaped low one.
                            if (q[0] != '\\' || q[1] != 'u') return false;
                            const int32_t low = hex4(q + 2);
                            if (low < 0xDC00 || low > 0xDFFF) return false;
                            q += 6;
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                            return false;
                        }
                        w = putUtf8(w, static_cast<uint32_t>(cp));
                        goto plain;
                    }
                    default: return false;  // the NUL at the end among them
                }
                *w++ = out;
                q += 2;
            } else if (c >= 0x80) {
                const size_t n = sequenceLength(reinterpret_cast<const unsigned char*>(q));
                if (n == 0) return false;
                if (w != q) std::memmove(w, q, n);
                w += n;
                q += n;
            } else {
                return false;  // a control character, or the end
            }
        plain:
            // The characters up to the next stop, moved down over the
            // room the escapes left.
            char* const from = q;
            while (!kStringStop[static_cast<unsigned char>(*q)]) ++q;
            if (w != from) std::memmove(w, from, static_cast<size_t>(q - from));
            w += q - from;
        }
        p = q + 1;
        if (static_cast<size_t>(w - start) > UINT32_MAX) return false;
        at = static_cast<uint64_t>(start - base);
        length = static_cast<uint32_t>(w - start);
        return true;
    }

    bool add(Kind kind, uint64_t at, uint32_t length) {
        if (doc.nodes_.size() >= UINT32_MAX) return false;
        Node node(kind);
        node.setDataAt(at);
        node.dataLength = length;
        if (!open.empty()) {
            if (openObject.back()) {
                node.nameAt = keyAt;
                node.nameLength = keyLength;
            }
            pending.push_back(static_cast<uint32_t>(doc.nodes_.size()));
        }
        doc.nodes_.push_back(node);
        yieldPoint();  // a long array of scalars closes only at its end
        return true;
    }

    bool begin(bool object) {
        const auto index = static_cast<uint32_t>(doc.nodes_.size());
        if (!add(object ? Kind::Object : Kind::Array, 0, 0)) return false;
        open.push_back(index);
        openFrom.push_back(pending.size());
        openObject.push_back(object);
        ++p;
        return true;
    }

    void close() {
        doc.closeNode(open.back(), pending, openFrom.back(), openObject.back());
        open.pop_back();
        openFrom.pop_back();
        openObject.pop_back();
        ++p;
        yieldPoint();
    }

    bool literal(const char* word, size_t length, Kind kind) {
        // A NUL differs from every letter, so the comparison stops at the end.
        for (size_t i = 0; i < length; ++i) {
            if (p[i] != word[i]) return false;
        }
        if (!add(kind, static_cast<uint64_t>(p - base), static_cast<uint32_t>(length))) return false;
        p += length;
        return true;
    }

    bool number() {
        char* const start = p;
        if (*p == '-') ++p;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (digit(*p)) ++p;
        } else {
            return false;
        }
        if (*p == '.') {
            ++p;
            if (!digit(*p)) return false;
            while (digit(*p)) ++p;
        }
        if (*p == 'e' || *p == 'E') {
            ++p;
            if (*p == '+' || *p == '-') ++p;
            if (!digit(*p)) return false;
            while (digit(*p)) ++p;
        }
        if (static_cast<size_t>(p - start) > UINT32_MAX) return false;
        return add(Kind::Number, static_cast<uint64_t>(start - base), static_cast<uint32_t>(p - start));
    }

    // A scalar value at p.
    bool scalar() {
        switch (*p) {
            case '"': {
                uint64_t at;
                uint32_t length;
                return string(at, length) && add(Kind::String, at, length);
            }
            case 't': return literal("true", 4, Kind::True);
            case 'f': return literal("false", 5, Kind::False);
            case 'n': return literal("null", 4, Kind::Null);
            default: return number();
        }
    }

    bool run() {
        skipSpace();
        if (*p != '{' && *p != '[') return false;
        if (!begin(*p == '{')) return false;
        bool fresh = true;  // the innermost container has just opened
        while (!open.empty()) {
            const bool object = openObject.back();
            const char close = object ? '}' : ']';
            skipSpace();
            if (*p == close) {
                this->close();
                fresh = false;
                continue;
            }
            if (!fresh) {
                if (*p != ',') return false;
                ++p;
                skipSpace();
            }
            if (object) {
                if (*p != '"') return false;
                if (!string(keyAt, keyLength)) return false;
                doc.noteName(std::string_view(base + keyAt, keyLength));
                skipSpace();
                if (*p != ':') return false;
                ++p;
                skipSpace();
            }
            if (*p == '{' || *p == '[') {
                if (!begin(*p == '{')) return false;
                fresh = true;
            } else {
                if (!scalar()) return false;
                fresh = false;
            }
        }
        skipSpace();
        return p == end;
    }
};

bool JsonScanner::Scan(std::string_view text, JsonDocument& doc) {
    // A byte order mark is left to the general reader, which skips it.
    if (text.starts_with("\xEF\xBB\xBF")) return false;
    doc.reserveFor(text, false);
    doc.chars_.assign(text);
    Pass pass{doc, doc.chars_.data(), doc.chars_.data() + doc.chars_.size(), doc.chars_.data(), {}, {}, {}, {}};
    return pass.run();
}

}  // namespace vornic

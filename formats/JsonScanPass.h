// The grammar of the quick JSON reading, shared by the reading into a
// JsonDocument (JsonScanner) and the import's reading straight into rows
// (FlatJSONStream.h). One pass, no recursion: an explicit stack of open
// containers, and a sink told of each container, member name and scalar
// in document order. A template, so that each sink is called inline for
// millions of values.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/RunControl.h"
#include "formats/JsonDocument.h"

namespace vornic::json_scan {

// Bytes a string's characters stop at: the quote, the backslash, control
// characters (the NUL after a text among them) and every byte of a
// multi-byte UTF-8 sequence, which is checked.
inline constexpr std::array<bool, 256> kStringStop = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    for (int c = 0x80; c < 0x100; ++c) t[c] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}();

inline constexpr std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> t{};
    t[' '] = t['\t'] = t['\n'] = t['\r'] = true;
    return t;
}();

inline bool digit(char c) { return c >= '0' && c <= '9'; }

inline bool within(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The length of the well-formed UTF-8 sequence at s (its lead byte is at
// least 0x80), or 0: no overlong forms, no surrogates, nothing past
// U+10FFFF. The checks stop at the first byte that is not a continuation
// byte, so they never read past a quote or a NUL.
inline size_t sequenceLength(const unsigned char* s) {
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

// The four hex digits at s as a number, or -1 (it stops at the first byte
// that is not a hex digit).
inline int32_t hex4(const char* s) {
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

inline char* putUtf8(char* w, uint32_t cp) {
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

// One scan of a text. The sink has, each returning false to end the scan
// with a refusal:
//   bool begin(bool object)     a container opens (an object or an array);
//   bool name(std::string_view) a member's name, just before its value;
//   bool scalar(JsonValue::Kind, std::string_view text)
//                               a string (decoded), a number as written,
//                               true, false or null;
//   bool close(bool object)     the innermost open container closes.
// The texts handed over are valid until the next string is read.
//
// InPlace: the text is the sink's own copy, followed by a NUL, and strings
// are decoded over their written form (never shorter), so a string's text
// stays where it was read. The NUL stops every scanning loop at the end.
// Otherwise the text is the caller's, unchanged and with no NUL after it;
// a string with an escape or a multi-byte character is decoded into the
// pass's room (one string at a time), and guards keep every loop inside
// the text: the text must end in "}" or "]" (after white space, which is
// set aside), which no loop but a string's runs past, and a string must
// open before the text's last quote.
template <typename Sink, bool InPlace>
class JsonScanPass {
public:
    using Char = std::conditional_t<InPlace, char, const char>;

    JsonScanPass(Sink& sink, Char* begin, Char* end) : sink_(sink), p_(begin), end_(end) {}

    // True when the whole text is one object or array that the sink took.
    bool run() {
        if constexpr (!InPlace) {
            while (end_ != p_ && kSpace[static_cast<unsigned char>(end_[-1])]) --end_;
            if (end_ == p_ || (end_[-1] != '}' && end_[-1] != ']')) return false;
            lastQuote_ = static_cast<const char*>(memrchr(p_, '"', static_cast<size_t>(end_ - p_)));
        }
        skipSpace();
        if (*p_ != '{' && *p_ != '[') return false;
        if (!begin(*p_ == '{')) return false;
        bool fresh = true;  // the innermost container has just opened
        while (!open_.empty()) {
            const bool object = open_.back();
            skipSpace();
            if (*p_ == (object ? '}' : ']')) {
                open_.pop_back();
                ++p_;
                if (!sink_.close(object)) return false;
                yieldPoint();
                // Only a close can reach the end; nothing may be read there.
                if (!InPlace && p_ == end_ && !open_.empty()) return false;
                fresh = false;
                continue;
            }
            if (!fresh) {
                if (*p_ != ',') return false;
                ++p_;
                skipSpace();
            }
            if (object) {
                if (*p_ != '"') return false;
                const std::string_view name = string();
                if (name.data() == nullptr || !sink_.name(name)) return false;
                skipSpace();
                if (*p_ != ':') return false;
                ++p_;
                skipSpace();
            }
            if (*p_ == '{' || *p_ == '[') {
                if (!begin(*p_ == '{')) return false;
                fresh = true;
            } else {
                if (!scalar()) return false;
                fresh = false;
            }
            yieldPoint();  // a long array of scalars closes only at its end
        }
        if (InPlace || p_ != end_) skipSpace();
        return p_ == end_;
    }

private:
    using Kind = JsonValue::Kind;

    void skipSpace() {
        while (kSpace[static_cast<unsigned char>(*p_)]) ++p_;
    }

    bool begin(bool object) {
        if (!sink_.begin(object)) return false;
        open_.push_back(object);
        ++p_;
        return true;
    }

    // A string's text that is no text: the string is refused.
    static constexpr std::string_view kRefused{};

    // Reads the string whose opening quote is at p_, leaving p_ after its
    // closing quote, and returns its decoded characters (kRefused, whose
    // data is null, for a fault). Returned, not written through a
    // reference: read back at once, such a write stalls the load.
    [[gnu::always_inline]] std::string_view string() {
        if constexpr (!InPlace) {
            if (p_ >= lastQuote_) return kRefused;  // no quote can close it
        }
        Char* const start = ++p_;
        Char* q = start;
        while (!kStringStop[static_cast<unsigned char>(*q)]) ++q;
        if (*q == '"') [[likely]] {
            // No escape and nothing but ASCII: the text is where it stands.
            if (static_cast<size_t>(q - start) > UINT32_MAX) return kRefused;
            p_ = q + 1;
            return std::string_view(start, static_cast<size_t>(q - start));
        }
        return decoded(start, q);
    }

    // The rest of string() from the first escape or multi-byte character
    // at q.
    [[gnu::noinline]] std::string_view decoded(Char* const start, Char* q) {
        char* first;  // where the decoded text starts
        char* w;      // where the next decoded character goes
        if constexpr (InPlace) {
            first = start;
            w = q;
        } else {
            // The room holds the written form, which is never shorter:
            // found by the quote that no backslash escapes.
            const char* close = q;
            while (close < end_ && *close != '"') close += *close == '\\' ? 2 : 1;
            if (close >= end_) return kRefused;
            room_.resize(static_cast<size_t>(close - start));
            first = room_.data();
            std::memcpy(first, start, static_cast<size_t>(q - start));
            w = first + (q - start);
        }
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
                        if (cp < 0) return kRefused;
                        q += 6;
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            // A high surrogate must be followed by an escaped low one.
                            if (q[0] != '\\' || q[1] != 'u') return kRefused;
                            const int32_t low = hex4(q + 2);
                            if (low < 0xDC00 || low > 0xDFFF) return kRefused;
                            q += 6;
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                            return kRefused;
                        }
                        w = putUtf8(w, static_cast<uint32_t>(cp));
                        goto plain;
                    }
                    default: return kRefused;  // the NUL at the end among them
                }
                *w++ = out;
                q += 2;
            } else if (c >= 0x80) {
                const size_t n = sequenceLength(reinterpret_cast<const unsigned char*>(q));
                if (n == 0) return kRefused;
                if (w != q) std::memmove(w, q, n);
                w += n;
                q += n;
            } else {
                return kRefused;  // a control character, or the end
            }
        plain:
            // The characters up to the next stop, moved down over the
            // room the escapes left (or into the pass's room).
            Char* const from = q;
            while (!kStringStop[static_cast<unsigned char>(*q)]) ++q;
            if (w != from) std::memmove(w, from, static_cast<size_t>(q - from));
            w += q - from;
        }
        p_ = q + 1;
        if (static_cast<size_t>(w - first) > UINT32_MAX) return kRefused;
        return std::string_view(first, static_cast<size_t>(w - first));
    }

    bool literal(const char* word, size_t length, Kind kind) {
        // A NUL, and the "}" or "]" that ends the text, differ from every
        // letter, so the comparison stops inside the text.
        for (size_t i = 0; i < length; ++i) {
            if (p_[i] != word[i]) return false;
        }
        const std::string_view text(p_, length);
        p_ += length;
        return sink_.scalar(kind, text);
    }

    bool number() {
        Char* const start = p_;
        if (*p_ == '-') ++p_;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (digit(*p_)) ++p_;
        } else {
            return false;
        }
        if (*p_ == '.') {
            ++p_;
            if (!digit(*p_)) return false;
            while (digit(*p_)) ++p_;
        }
        if (*p_ == 'e' || *p_ == 'E') {
            ++p_;
            if (*p_ == '+' || *p_ == '-') ++p_;
            if (!digit(*p_)) return false;
            while (digit(*p_)) ++p_;
        }
        if (static_cast<size_t>(p_ - start) > UINT32_MAX) return false;
        return sink_.scalar(Kind::Number, std::string_view(start, static_cast<size_t>(p_ - start)));
    }

    // A scalar value at p_.
    bool scalar() {
        switch (*p_) {
            case '"': {
                const std::string_view text = string();
                return text.data() != nullptr && sink_.scalar(Kind::String, text);
            }
            case 't': return literal("true", 4, Kind::True);
            case 'f': return literal("false", 5, Kind::False);
            case 'n': return literal("null", 4, Kind::Null);
            default: return number();
        }
    }

    Sink& sink_;
    Char* p_;
    Char* end_;                        // the end of the text (in place: where the NUL stands)
    const char* lastQuote_ = nullptr;  // not in place: the text's last quote
    std::vector<bool> open_;           // whether each open container is an object, innermost last
    std::string room_;                 // not in place: the decoded string
};

}  // namespace vornic::json_scan

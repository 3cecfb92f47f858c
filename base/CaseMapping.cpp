// Case mapping, case folding, case-insensitive search and white-space
// trimming over UTF-8, served by ICU with the root locale.
#include "base/CaseMapping.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include "base/Errors.h"
#include "base/Utf8.h"

namespace vornic::CaseMapping {

namespace {

// A needle folded once, matched against a text folded as it is read, so a
// search allocates nothing per text. Each character folds to one character,
// so a match ends where its last character ends.
class FoldedNeedle {
public:
    explicit FoldedNeedle(std::string_view needle) {
        for (size_t pos = 0; pos < needle.size();) key_.push_back(fold(utf8::decode(needle, pos)));
        const char32_t first = key_.empty() ? 0 : key_[0];
        // Only "k" and "s" have partners outside ASCII (the Kelvin sign and
        // the long s); every other ASCII first character can be looked for
        // byte by byte, since ASCII bytes always start a character.
        if (first < 0x80 && first != 'k' && first != 's') {
            byteScan_ = true;
            lower_ = static_cast<char>(first);
            upper_ = (first >= 'a' && first <= 'z') ? static_cast<char>(first - ('a' - 'A')) : lower_;
        }
    }

    bool empty() const { return key_.empty(); }

    // End byte offset of an occurrence starting at byte offset at, or npos.
    size_t matchAt(std::string_view text, size_t at) const { return matchFoldedAt(key_, text, at); }

    // The first occurrence at or after byte offset from (read as a character
    // start): its start, and its end through end; npos when there is none.
    size_t find(std::string_view text, size_t from, size_t& end) const {
        if (byteScan_) {
            for (size_t at = from; at < text.size(); ++at) {
                if (text[at] != lower_ && text[at] != upper_) continue;
                end = matchAt(text, at);
                if (end != std::string_view::npos) return at;
            }
            return std::string_view::npos;
        }
        for (size_t at = from; at < text.size();) {
            end = matchAt(text, at);
            if (end != std::string_view::npos) return at;
            utf8::decode(text, at);
        }
        return std::string_view::npos;
    }

private:
    std::u32string key_;
    bool byteScan_ = false;
    char lower_ = 0;
    char upper_ = 0;
};

// ICU copies ill-formed UTF-8 unchanged; the system's rule turns every bad
// byte into U+FFFD first.
std::string wellFormed(std::string_view text) {
    return utf8::isValid(text) ? std::string(text) : utf8::sanitize(text);
}

enum class Case { Upper, Lower };

std::string mapCase(std::string_view text, Case target) {
    const std::string source = wellFormed(text);
    std::string out;
    out.reserve(source.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(source.data(), static_cast<int32_t>(source.size()));
    if (target == Case::Upper) {
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
    } else {
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
    }
    // The root locale and valid UTF-8 leave ICU nothing to fail on but memory.
    if (U_FAILURE(status)) throw ScriptError(std::string("Case mapping failed: ") + u_errorName(status), 0);
    return out;
}

}  // namespace

std::string upper(std::string_view text) { return mapCase(text, Case::Upper); }

std::string lower(std::string_view text) { return mapCase(text, Case::Lower); }

char32_t foldNonAscii(char32_t c) {
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::string fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) utf8::append(out, fold(utf8::decode(text, pos)));
    return out;
}

size_t matchFoldedAt(std::u32string_view folded, std::string_view text, size_t at) {
    size_t pos = at;
    for (const char32_t want : folded) {
        if (pos >= text.size()) return std::string_view::npos;
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {  // the common case, without decoding
            if (fold(byte) != want) return std::string_view::npos;
            ++pos;
        } else if (fold(utf8::decode(text, pos)) != want) {
            return std::string_view::npos;
        }
    }
    return pos;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return compareIgnoreCase(a, b) == 0; }

int compareIgnoreCase(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = fold(utf8::decode(a, i));
        const char32_t cb = fold(utf8::decode(b, j));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

size_t findIgnoreCase(std::string_view text, std::string_view needle, size_t from) {
    if (from > text.size()) return std::string_view::npos;
    if (needle.empty()) return from;
    size_t end = 0;
    return FoldedNeedle(needle).find(text, from, end);
}

std::string replaceAllIgnoreCase(std::string_view text, std::string_view needle,
                                 std::string_view replacement) {
    // An empty needle would match everywhere without advancing.
    if (needle.empty() || text.empty()) return std::string(text);
    const FoldedNeedle key(needle);
    std::string out;
    size_t copied = 0;  // byte offset in text up to which out is complete
    size_t end = 0;
    for (size_t at = key.find(text, 0, end); at != std::string_view::npos; at = key.find(text, copied, end)) {
        if (copied == 0 && out.empty()) out.reserve(text.size() + replacement.size());
        out.append(text.substr(copied, at - copied));
        out.append(replacement);
        copied = end;
    }
    out.append(text.substr(copied));
    return out;
}

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

std::string_view trim(std::string_view text) {
    // Only the ends are looked at: a long text with no white space at its
    // ends costs two character tests.
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!isWhiteSpace(utf8::decode(text, next))) break;
        begin = next;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;  // back to the lead byte of the last character
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        size_t next = start;
        // A stray continuation byte decodes alone; it is no white space.
        if (!isWhiteSpace(utf8::decode(text, next)) || next != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace vornic::CaseMapping

// Case mapping, case folding, case-insensitive search and white-space
// trimming over UTF-8, served by ICU with the root locale.
#include "base/CaseMapping.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "base/Errors.h"
#include "base/Utf8.h"

namespace vornic::CaseMapping {

namespace {

// A text as its folded code points, with the byte offset where each one
// starts in the original (plus the end offset), so that a match found in the
// folded form can be cut out of the original bytes.
struct FoldedText {
    std::u32string chars;
    std::vector<size_t> offsets;
};

// from must not lie past the end of text.
FoldedText foldWithOffsets(std::string_view text, size_t from) {
    FoldedText out;
    out.chars.reserve(text.size() - from);
    out.offsets.reserve(out.chars.capacity() + 1);
    size_t pos = from;
    while (pos < text.size()) {
        out.offsets.push_back(pos);
        out.chars.push_back(fold(utf8::decode(text, pos)));
    }
    out.offsets.push_back(pos);
    return out;
}

std::u32string foldToUtf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) out.push_back(fold(utf8::decode(text, pos)));
    return out;
}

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
    const std::u32string key = foldToUtf32(needle);
    const FoldedText hay = foldWithOffsets(text, from);
    const auto it = std::search(hay.chars.begin(), hay.chars.end(), key.begin(), key.end());
    if (it == hay.chars.end()) return std::string_view::npos;
    return hay.offsets[static_cast<size_t>(it - hay.chars.begin())];
}

std::string replaceAllIgnoreCase(std::string_view text, std::string_view needle,
                                 std::string_view replacement) {
    // An empty needle would match everywhere without advancing.
    if (needle.empty() || text.empty()) return std::string(text);
    const std::u32string key = foldToUtf32(needle);
    const FoldedText hay = foldWithOffsets(text, 0);
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;  // byte offset in text up to which out is complete
    auto from = hay.chars.begin();
    while (true) {
        const auto it = std::search(from, hay.chars.end(), key.begin(), key.end());
        if (it == hay.chars.end()) break;
        const size_t first = static_cast<size_t>(it - hay.chars.begin());
        const size_t start = hay.offsets[first];
        out.append(text.substr(copied, start - copied));
        out.append(replacement);
        copied = hay.offsets[first + key.size()];
        from = it + static_cast<std::ptrdiff_t>(key.size());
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

// Case-insensitive plain search by simple Unicode case folding (ICU) and
// Unicode white-space trimming.
#include "CaselessText.h"

#include <unicode/uchar.h>

#include <cassert>

#include "expression/Utf8.h"

namespace vornic::wikitext {
namespace {

char32_t fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

}  // namespace

char32_t foldCase(char32_t c) { return fold(c); }

CaselessNeedle::CaselessNeedle(std::string_view needle) {
    for (size_t pos = 0; pos < needle.size();) folded_.push_back(fold(utf8::decode(needle, pos)));
    assert(!folded_.empty() && folded_[0] < 0x80 && fold(folded_[0]) == folded_[0] &&
           !(folded_[0] >= 'a' && folded_[0] <= 'z') && "needle must start with a caseless ASCII character");
}

size_t CaselessNeedle::matchAt(std::string_view text, size_t at) const {
    size_t pos = at;
    for (char32_t want : folded_) {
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

CaselessNeedle::Span CaselessNeedle::findIn(std::string_view text, size_t from) const {
    const char first = static_cast<char>(folded_[0]);
    for (size_t at = text.find(first, from); at != std::string_view::npos; at = text.find(first, at + 1)) {
        const size_t end = matchAt(text, at);
        if (end != std::string_view::npos) return {at, end};
    }
    return {std::string_view::npos, std::string_view::npos};
}

std::string replaceAllCaseless(std::string_view text, std::string_view needle, std::string_view by) {
    const CaselessNeedle folded(needle);
    std::string out;
    size_t copied = 0;
    for (CaselessNeedle::Span s = folded.findIn(text); s.begin != std::string_view::npos;
         s = folded.findIn(text, s.end)) {
        out.append(text, copied, s.begin - copied);
        out += by;
        copied = s.end;
    }
    if (copied == 0 && out.empty()) return std::string(text);
    out.append(text, copied);
    return out;
}

std::string_view trimWhiteSpace(std::string_view text) {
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
        if (!isWhiteSpace(utf8::decode(text, next)) || next != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace vornic::wikitext

// urltext: the page-name slug of page links. Lower-cases with ICU's full
// mapping (the system's rule for lower case), folds a fixed table of
// accented Latin letters and keeps only "a"-"z" and "0"-"9". The built-in
// function urltext (expression/builtins/builtin_text.cpp) is another rule
// (hyphens, no fold table), kept apart on purpose.
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "WikitextModule.h"
#include "base/RunControl.h"
#include "base/Utf8.h"

namespace vornic::WikitextModule {
namespace {

// The fold table, on lower-case letters (the text is lower-cased first, so
// ignoring letter case comes to the same). No other letter is folded.
std::string_view foldedLetter(char32_t c) {
    switch (c) {
    case U'ä': return "ae";
    case U'ö': return "oe";
    case U'ü': return "ue";
    case U'à': case U'â': case U'ã': return "a";
    case U'é': case U'è': case U'ê': case U'ë': return "e";
    case U'í': case U'ì': case U'î': case U'ï': return "i";
    case U'ó': case U'ò': case U'ô': case U'õ': return "o";
    case U'ú': case U'ù': case U'û': return "u";
    case U'ÿ': return "y";
    case U'ñ': return "n";
    default: return {};
    }
}

bool isKept(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string urltext(std::string_view name) {
    if (name.empty()) return {};
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);

    std::string folded;
    folded.reserve(lower.size());
    for (size_t pos = 0; pos < lower.size();) {
        const char32_t c = utf8::decode(lower, pos);
        const std::string_view replacement = foldedLetter(c);
        if (replacement.empty())
            utf8::append(folded, c);
        else
            folded += replacement;
    }

    std::string slug;
    bool pendingSeparator = false;  // a run of other characters since the last kept one
    for (size_t pos = 0; pos < folded.size();) {
        const char32_t c = utf8::decode(folded, pos);
        if (isKept(c)) {
            if (pendingSeparator && !slug.empty()) slug += '_';
            pendingSeparator = false;
            slug += static_cast<char>(c);
        } else {
            pendingSeparator = true;
        }
        yieldPoint();
    }
    return slug;
}

}  // namespace vornic::WikitextModule

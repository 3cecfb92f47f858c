// Text functions. Characters are code points; case and white space follow
// CaseMapping (ICU, no locale). Only length pushes a number; the others push
// their text as it comes.
#include "builtin_text.h"

#include <limits>

#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "base/Saturate.h"
#include "base/Utf8.h"
#include "BuiltinFrame.h"

namespace vornic {

using namespace builtin;

namespace {

// Pops the single text argument of the one-argument members.
std::string popSingleText(XPStack& stack) {
    requireEntries(stack, 1, "stack <1", 102);
    return popText(stack);
}

// The characters a slug keeps: digits, a to z and the hyphen.
bool keptInSlug(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-'; }

// The page-name slug of the built-in urltext. Not the slug of the
// converter's page links (wikitext/PageSlug.cpp), which folds accented
// letters by a table and drops hyphens: the two rules differ on purpose,
// so neither calls the other. One pass gives what the repeated replace-all
// passes give: each character whose simple case fold is not kept becomes "-" (so
// do all its case variants, which fold alike), runs of hyphens shrink to
// one, and one hyphen at the end is dropped; one at the start stays.
std::string slug(std::string_view text) {
    const std::string lowered = CaseMapping::lower(text);
    std::string out;
    out.reserve(lowered.size());
    size_t pos = 0;
    while (pos < lowered.size()) {
        const size_t start = pos;
        const char32_t c = utf8::decode(lowered, pos);
        if (c != '-' && keptInSlug(CaseMapping::fold(c))) {
            out.append(lowered, start, pos - start);
        } else if (out.empty() || out.back() != '-') {
            out.push_back('-');
        }
        yieldPoint();
    }
    if (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// count + offset for a negative offset, saturating at the smallest integer.
int64_t addNegative(int64_t count, int64_t offset) {
    if (count < std::numeric_limits<int64_t>::min() - offset) return std::numeric_limits<int64_t>::min();
    return count + offset;
}

}  // namespace

void XPConcat::pRun(XPStack& stack) const {
    requireEntries(stack, 2, "stack <2", 102);
    auto [a, b] = popTextPair(stack);
    a += b;
    pushText(stack, std::move(a));
}

void XPLength::pRun(XPStack& stack) const {
    pushNumber(stack, static_cast<double>(utf8::length(popSingleText(stack))));
}

void XPLower::pRun(XPStack& stack) const { pushText(stack, CaseMapping::lower(popSingleText(stack))); }

void XPUpper::pRun(XPStack& stack) const { pushText(stack, CaseMapping::upper(popSingleText(stack))); }

void XPTrim::pRun(XPStack& stack) const {
    const std::string text = popSingleText(stack);
    pushText(stack, std::string(CaseMapping::trim(text)));
}

void XPurltext::pRun(XPStack& stack) const { pushText(stack, slug(popSingleText(stack))); }

void XPReplace::pRun(XPStack& stack) const {
    requireEntries(stack, 3, "stack <3", 103);
    const std::string replacement = popText(stack);
    const std::string old = popText(stack);
    const std::string text = popText(stack);
    // An empty old text finds nothing: the text comes back unchanged.
    pushText(stack, CaseMapping::replaceAllIgnoreCase(text, old, replacement));
}

void XPSubstr::pRun(XPStack& stack) const {
    requireEntries(stack, 3, "stack <3", 103);
    int64_t count = saturateToInt64(popNumber(stack));
    // The 0-based offset: one is subtracted before truncating, so a start of
    // 0.5 is offset 0 and a start of -0.5 is offset -1 (the empty text).
    int64_t offset = saturateToInt64(popNumber(stack) - 1);
    const std::string text = popText(stack);
    const auto width = static_cast<int64_t>(utf8::length(text));
    if (width < offset || offset == -1) return pushText(stack, {});
    if (offset < 0) {
        offset += width + 1;  // counted from the end: -1 is the last character
        if (offset < 0) {
            count = addNegative(count, offset);  // the part before the text is cut off the count
            offset = 0;
            if (count < 1) return pushText(stack, {});
        }
    }
    const int64_t room = width - offset;
    const int64_t n = count > room ? room : count;
    // A negative count is the substring operation's out-of-range report,
    // which gives the empty text.
    if (n <= 0) return pushText(stack, {});
    pushText(stack, std::string(utf8::substr(text, static_cast<size_t>(offset), static_cast<size_t>(n))));
}

void XPPad::pRun(XPStack& stack) const {
    requireEntries(stack, 2, "stack <2", 103);
    const int64_t width = saturateToInt64(popNumber(stack));
    std::string text = popText(stack);
    const auto length = static_cast<int64_t>(utf8::length(text));
    if (length < width) {
        // Filled in one step, and never past the cap of generated texts.
        if (width > kMaxGeneratedLength) throw XPError("pad width too large", errnum::kTooLarge);
        text.append(static_cast<size_t>(width - length), ' ');
    }
    pushText(stack, std::move(text));
}

}  // namespace vornic

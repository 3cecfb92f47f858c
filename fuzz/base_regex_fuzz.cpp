// Fuzz target: replace-all of the regex wrapper against PCRE2's own global
// substitution, given the replacement exactly as the expression language
// always handed it over (a "$" that starts no reference doubled). Input:
// pattern, subject and replacement separated by zero bytes. Both must give
// the same text, or both fail. A Regex32 search of the same texts must find
// the same first match, in characters.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/Regex.h"
#include "base/Utf8.h"

namespace {

// Walks the replacement once and decides at each "$" from the characters after it. "$1", "$$" and
// "${name}" pass unchanged, while "cost $x" becomes "cost $$x", since PCRE2 would otherwise read
// "$x" as a named group.
std::string literalDollars(std::string_view replacement) {
    std::string out;
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c != '$') {
            out.push_back(c);
            continue;
        }
        // A "$" at the very end sees a zero byte here, matches no reference form and is doubled.
        const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
        if (next >= '0' && next <= '9') {
            out.push_back('$');
        } else if (next == '$') {
            // The pair is consumed together. Otherwise the second "$" of "$$1" would be examined
            // again and taken for the start of "$1".
            out.append("$$");
            ++i;
        } else if (next == '{') {
            // A braced name needs at least one character, all ASCII letters, digits or
            // underscores: "${a_1}" keeps its single "$", "${}" and an unclosed "${a" get two.
            // Only the dollars are written here; the brace and name follow as ordinary characters.
            const size_t close = replacement.find('}', i + 2);
            bool valid = close != std::string_view::npos && close > i + 2;
            for (size_t k = i + 2; valid && k < close; ++k) {
                const char n = replacement[k];
                valid = (n >= '0' && n <= '9') || (n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || n == '_';
            }
            out.append(valid ? "$" : "$$");
        } else {
            out.append("$$");
        }
    }
    return out;
}

// PCRE2's substitution under the wrapper's limits; nullopt when it fails.
std::optional<std::string> reference(const std::string& pattern, const std::string& subject,
                                     const std::string& replacement) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF,
                                     &error, &offset, nullptr);
    if (code == nullptr) return std::nullopt;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    // The match limit grows with the subject: 1000 bytes allow 10,016,000. The heap limit below
    // counts kibibytes, so it is 512 MiB.
    pcre2_set_match_limit(context, static_cast<uint32_t>(10'000'000 + 16 * subject.size()));
    pcre2_set_depth_limit(context, 10'000'000);
    pcre2_set_heap_limit(context, 512 * 1024);
    const std::string dollars = literalDollars(replacement);
    std::string out(subject.size() * 4 + dollars.size() * 4 + 64, '\0');
    std::optional<std::string> result;
    // At most two tries: if the guessed buffer is too small, PCRE2_SUBSTITUTE_OVERFLOW_LENGTH
    // makes the call report the size needed, and the second try uses it. Any other error leaves
    // result empty.
    for (int round = 0; round < 2 && !result; ++round) {
        // Set anew each round, because the call takes the capacity in it and overwrites it with
        // the resulting length.
        PCRE2_SIZE length = out.size();
        const int rc = pcre2_substitute(
            code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
            PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNKNOWN_UNSET |
                PCRE2_SUBSTITUTE_UNSET_EMPTY,
            nullptr, context, reinterpret_cast<PCRE2_SPTR>(dollars.data()), dollars.size(),
            reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc >= 0) {
            out.resize(length);
            result = out;
        } else if (rc == PCRE2_ERROR_NOMEMORY && round == 0) {
            out.assign(length, '\0');
        } else {
            break;
        }
    }
    pcre2_match_context_free(context);
    pcre2_code_free(code);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vornic;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t a = input.find('\0');
    if (a == std::string_view::npos) return 0;
    // Only the first two zero bytes separate; later ones belong to the replacement.
    const size_t b = input.find('\0', a + 1);
    if (b == std::string_view::npos) return 0;
    const std::string pattern = utf8::sanitize(input.substr(0, a));
    const std::string subject = utf8::sanitize(input.substr(a + 1, b - a - 1));
    const std::string replacement = utf8::sanitize(input.substr(b + 1));
    std::optional<std::string> ours;
    try {
        ours = Regex(pattern).replaceAll(subject, replacement, OnMatchLimit::Raise);
    } catch (const RegexError&) {
    }
    const std::optional<std::string> theirs = reference(pattern, subject, replacement);
    // A RegexError leaves ours empty, so the optionals are equal when both sides failed or both
    // gave the same text.
    if (ours != theirs) std::abort();

    // The same first match over UTF-32, where offsets count characters.
    try {
        const auto m8 = Regex(pattern).search(subject, 0, OnMatchLimit::Raise);
        const auto m32 = Regex32(utf8::toUtf32(pattern)).search(utf8::toUtf32(subject), 0, OnMatchLimit::Raise);
        // Once presence agrees, a set m8 guarantees that m32 can be dereferenced below.
        if (m8.has_value() != m32.has_value()) std::abort();
        // m8 starts at a byte offset, so the prefix is measured in characters: for "a" in "éa",
        // byte 2 becomes character 1. A RegexError from either search skips the comparison.
        if (m8 && (utf8::toUtf32(m8->groups[0]) != m32->groups[0] ||
                   utf8::length(std::string_view(subject).substr(0, m8->start())) != m32->start()))
            std::abort();
    } catch (const RegexError&) {
    }
    return 0;
}

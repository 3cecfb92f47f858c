// Fuzz target: arbitrary bytes as run output, converted with and without the
// nowiki split, and as a page name. Nothing may crash or hang, and the
// fragment is always valid UTF-8 (bad input bytes become U+FFFD).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Utf8.h"
#include "wikitext/WikitextModule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    using namespace vornic;
    for (const bool splitNowiki : {true, false}) {
        const std::string html = WikitextModule::Wiki2HTML(input, splitNowiki);
        if (!utf8::isValid(html)) std::abort();
    }
    const std::string slug = WikitextModule::urltext(input);
    for (const char c : slug)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) std::abort();
    if (!slug.empty() && (slug.front() == '_' || slug.back() == '_')) std::abort();
    return 0;
}

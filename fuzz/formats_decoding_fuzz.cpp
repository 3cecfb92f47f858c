// Fuzz target: any bytes decoded from each of the read command's encodings.
// The result is always valid UTF-8; a single-byte encoding gives one
// character per byte (a leading byte-order mark dropped first), and valid
// UTF-8 comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Utf8.h"
#include "formats/TextDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using vornic::TextEncoding;
    for (const TextEncoding e : {TextEncoding::MacRoman, TextEncoding::WindowsLatin1, TextEncoding::Latin1,
                                 TextEncoding::Utf8}) {
        const std::string text = vornic::DecodeText(bytes, e);
        if (!vornic::utf8::isValid(text)) std::abort();
        std::string_view body = bytes;
        if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
        if (e != TextEncoding::Utf8 && vornic::utf8::length(text) != body.size()) std::abort();
        if (e == TextEncoding::Utf8 && vornic::utf8::isValid(body) && text != body) std::abort();
    }
    return 0;
}

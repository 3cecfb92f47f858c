// DecodeDocument. The byte-oriented encodings go through the core's decoder
// (formats/TextDecoding), which has no UTF-16 or UTF-32; those are decoded
// here with iconv, stepping over a bad unit with U+FFFD instead of stopping.
#include "app/documents/DocumentText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "formats/TextDecoding.h"

namespace vornic::app {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One iconv descriptor for the length of a call.
class Converter {
public:
    explicit Converter(const char* from) : cd_(iconv_open("UTF-8", from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("Encoding not available: ") + from);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// UTF-16 or UTF-32 of a stated order (so iconv never eats a byte-order mark:
// it arrives as U+FEFF and is dropped by the caller) into UTF-8.
std::string decodeWide(const std::string& bytes, const char* from, size_t unit) {
    Converter converter(from);
    std::string out;
    // Each unit gives at most four bytes of UTF-8 (a UTF-16 unit at most 3,
    // a surrogate pair 4 for two units): twice the input is always enough.
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
        const int error = errno;
        const size_t written = static_cast<size_t>(outPtr - out.data());
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            outPtr = out.data() + written;
            outLeft = out.size() - written;
            continue;
        }
        // EILSEQ (a unit that is no character) or EINVAL (a unit or pair cut
        // short by the end): one replacement character, then the next unit.
        if (outLeft < kReplacement.size()) {
            out.resize(out.size() * 2);
            outPtr = out.data() + written;
            outLeft = out.size() - written;
        }
        for (char c : kReplacement) *outPtr++ = c;
        outLeft -= kReplacement.size();
        const size_t skip = std::min(inLeft, unit);
        in += skip;
        inLeft -= skip;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<size_t>(outPtr - out.data()));
    return out;
}

}  // namespace

std::string DecodeDocument(std::string bytes, EncodingGuess guess) {
    std::string text;
    switch (guess.encoding) {
        case DocumentEncoding::Utf8:
        case DocumentEncoding::Ascii:
            text = DecodeOwnText(std::move(bytes), TextEncoding::Utf8);
            break;
        case DocumentEncoding::SystemDefault:
            text = DecodeOwnText(std::move(bytes), TextEncoding::WindowsLatin1);
            break;
        case DocumentEncoding::Utf16BE: text = decodeWide(bytes, "UTF-16BE", 2); break;
        case DocumentEncoding::Utf16LE: text = decodeWide(bytes, "UTF-16LE", 2); break;
        case DocumentEncoding::Utf32BE: text = decodeWide(bytes, "UTF-32BE", 4); break;
        case DocumentEncoding::Utf32LE: text = decodeWide(bytes, "UTF-32LE", 4); break;
    }
    // A mark that survived (the UTF-16 and UTF-32 roads) would make the
    // first command word unknown to the interpreter.
    if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    return text;
}

}  // namespace vornic::app

// Differential fuzz target for the streamed CSV read: the bytes of a file
// read through ReadCSV in chunks and source pieces of random sizes (1 to a
// few hundred bytes, or the default chunk) must give what the decoded text
// read whole gives (SetCSV): the same header, rows, order and error text
// with its line number, in every encoding, with or without a byte-order
// mark. The text is made of CSV pieces (separators, quotes, doubled quotes,
// every line end, comment lines, runs longer than the parser's 16-byte
// blocks, bytes above 127) so that quoted fields run over chunk ends and
// over lines, and repeated rows meet the batched duplicate probe.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWatchdog.h"
#include "relation_rows.h"
#include "expression/Errors.h"
#include "formats/CsvReader.h"
#include "formats/TextDecoding.h"
#include "relation/Relation.h"

namespace {

using namespace vornic;

struct Outcome {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const Relation& r, std::string error) { return {r.header->names(), rowsOf(r), std::move(error)}; }

std::string csvText(FuzzedDataProvider& in) {
    static const char* const kPieces[] = {
        ",",  ";",   "\"",  "\"\"", "\n", "\r\n", "\r", "a",   "1",   " ",    "#",  "x\xc3\xa9", "\xe9", "\xff",
        "b,", "\"a,b\"", "\"\n", "1;2", "\t", "\xef\xbb\xbf", "zz", "\"\"\"", "\n\n", "2",
    };
    std::string text;
    // A header line, mostly.
    if (in.ConsumeIntegralInRange(0, 7) != 0) {
        text += in.ConsumeBool() ? "a,b,c" : "a;b";
        text += in.ConsumeBool() ? "\n" : "\r\n";
    }
    const size_t pieces = in.ConsumeIntegralInRange<size_t>(0, 400);
    for (size_t i = 0; i < pieces && in.remaining_bytes() > 0; ++i) {
        const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kPieces) + 2);
        if (pick < std::size(kPieces)) {
            text += kPieces[pick];
        } else if (pick == std::size(kPieces)) {
            text += std::string(in.ConsumeIntegralInRange<size_t>(10, 70), 'v');  // past a 16-byte block
        } else if (pick == std::size(kPieces) + 1) {
            // A line seen before: duplicates, near or far.
            const size_t start = text.empty() ? 0 : in.ConsumeIntegralInRange<size_t>(0, text.size() - 1);
            const size_t end = text.find('\n', start);
            if (end != std::string::npos) text += text.substr(start, end - start + 1);
        } else {
            text += in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 4));
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    static constexpr TextEncoding kEncodings[] = {TextEncoding::Utf8, TextEncoding::Latin1,
                                                   TextEncoding::WindowsLatin1, TextEncoding::MacRoman};
    const TextEncoding encoding = kEncodings[in.ConsumeIntegralInRange<size_t>(0, 3)];
    const bool lenient = in.ConsumeBool();
    const size_t chunk = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(1, 300) : ByteLines::kDefaultChunk;
    const size_t piece = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(1, 300) : SIZE_MAX;
    const std::string bytes = (in.ConsumeIntegralInRange(0, 5) == 0 ? "\xef\xbb\xbf" : "") + csvText(in);
    const fuzz::WatchedInput watched;
    try {
        std::string decoded;
        try {
            decoded = DecodeText(bytes, encoding);
        } catch (const std::exception&) {
            return 0;
        }
        Relation whole;
        std::string wholeError;
        try {
            SetCSV(whole, decoded, lenient);
        } catch (const ScriptError& e) {
            wholeError = e.what();
        }
        Relation streamed;
        std::string streamedError;
        TextSource source(bytes, piece);
        // One read buffer for the whole session: a fresh 256 KiB chunk per
        // input went back to the system each time, and unmapping it cost
        // more than the parse.
        static ReadBuffer storage;
        try {
            ReadCSV(streamed, source, encoding, lenient, chunk, &storage);
        } catch (const ScriptError& e) {
            streamedError = e.what();
        }
        const Outcome expected = outcomeOf(whole, wholeError);
        const Outcome got = outcomeOf(streamed, streamedError);
        if (!(got == expected)) {
            std::fprintf(stderr, "MISMATCH chunk %zu piece %zu encoding %d lenient %d\nwhole error: %s\nstreamed error: %s\nrows %zu vs %zu\n",
                         chunk, piece, static_cast<int>(encoding), lenient ? 1 : 0, wholeError.c_str(),
                         streamedError.c_str(), expected.rows.size(), got.rows.size());
            std::abort();
        }
    } catch (const RunStopped&) {
    }
    return 0;
}

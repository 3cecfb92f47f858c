// Fuzz target: arbitrary bytes as a JSON import and as JSON relation text.
// Nothing may crash or hang; reader errors are DocumentError, relation
// errors ScriptError. A document that reads must flatten to the same entries
// as its own compact text, and the rows read as relation text must come back
// unchanged through the writer. The quick scan and the general reader must
// agree: a text the scan takes reads to the same document by the reader,
// and the reader reads no text the scan leaves but those it alone takes
// (a byte order mark ahead, or a NUL, where the reader ends the text).
// The import's reading straight from the text (with no NUL after it) hands
// over, for every text it does not leave to the document, the walk's
// entries of the same document, up to the same cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Utf8.h"
#include "expression/Errors.h"
#include <utility>
#include <vector>

#include "formats/DocumentError.h"
#include "formats/FlatJSONStream.h"
#include "formats/FlatJSONWalk.h"
#include "formats/ImportModule.h"
#include "formats/JsonScanner.h"
#include "formats/RelationText.h"

namespace {

using namespace vornic;

bool sameEntries(const TextDict& a, const TextDict& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    {
        JsonDocument scanned;
        const bool took = JsonScanner::Scan(input, scanned);
        bool read = false;
        try {
            const JsonDocument reader = JsonDocument::ParseWithReader(input);
            read = true;
            if (took && !(reader == scanned)) std::abort();
        } catch (const DocumentError&) {
        }
        if (took && !read) std::abort();
        if (!took && read && !input.starts_with("\xEF\xBB\xBF") && input.find('\0') == std::string_view::npos) {
            std::abort();
        }
    }
    // A small cap as well as the real one, so that both endings are met.
    for (const size_t cap : {size_t{24}, ImportModule::kMaxPathBytes}) {
        using Entries = std::vector<std::pair<std::string, std::string>>;
        Entries streamed;
        int drops = 0;
        const ImportModule::FlatJSONStream result = ImportModule::StreamFlatJSON(
            input, cap, [&](std::string_view path, std::string_view text) { streamed.emplace_back(path, text); },
            [&] { ++drops; });
        if (result == ImportModule::FlatJSONStream::Refused) continue;
        JsonDocument doc;
        try {
            doc = JsonDocument::Parse(input);
        } catch (const DocumentError&) {
            std::abort();
        }
        if (!doc.namesArePlain()) std::abort();
        Entries walked;
        bool tooLong = false;
        try {
            ImportModule::WalkFlatJSON(doc.root(), "", cap, [&](std::string_view path, std::string_view text) {
                walked.emplace_back(path, text);
            });
        } catch (const XPError&) {
            tooLong = true;
        }
        if (tooLong != (result == ImportModule::FlatJSONStream::TooLong) || drops != (tooLong ? 1 : 0)) std::abort();
        if (streamed != walked) std::abort();
    }
    try {
        const JsonDocument doc = JsonDocument::Parse(input);
        const TextDict flat = ImportModule::ImportFlatJSON(doc.root(), "");
        if (doc.namesArePlain()) {
            // No path comes twice: the walk alone gives the dictionary's entries.
            size_t i = 0;
            ImportModule::WalkFlatJSON(doc.root(), "", ImportModule::kMaxPathBytes,
                                       [&](std::string_view path, std::string_view text) {
                                           if (i >= flat.size() || flat.at(i).first != path || flat.at(i).second != text) {
                                               std::abort();
                                           }
                                           ++i;
                                       });
            if (i != flat.size()) std::abort();
        }
        const JsonDocument again = JsonDocument::Parse(doc.root().compactText());
        if (!sameEntries(flat, ImportModule::ImportFlatJSON(again.root(), ""))) std::abort();
    } catch (const DocumentError&) {
    } catch (const XPError&) {  // paths past the cap
    }

    Relation r;
    try {
        AssignJSON(r, input);
    } catch (const ScriptError&) {
        return 0;
    }
    if (r.Cardinality() > 0 && r.tuples.Value(0)->Arity() == r.Arity()) {
        // Rows over every column read back as written.
        Relation full;
        full.header = r.header;
        for (const TupleRef& row : r.tuples) {
            if (row->Arity() == r.Arity()) full.tuples.SetValue(row);
        }
        Relation back;
        AssignJSON(back, JSON(full));
        if (back.Cardinality() != full.Cardinality()) std::abort();
        for (int64_t i = 0; i < full.Cardinality(); ++i) {
            if (!Tuple::SameRow(*back.tuples.Value(i), *full.tuples.Value(i))) std::abort();
        }
    }
    return 0;
}

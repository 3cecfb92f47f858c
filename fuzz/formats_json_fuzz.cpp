// Fuzz target: arbitrary bytes as a JSON import and as JSON relation text.
// Nothing may crash or hang; reader errors are DocumentError, relation
// errors ScriptError. A document that reads must flatten to the same entries
// as its own compact text, and the rows read as relation text must come back
// unchanged through the writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Utf8.h"
#include "expression/Errors.h"
#include "formats/DocumentError.h"
#include "formats/ImportModule.h"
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
    try {
        const JsonDocument doc = JsonDocument::Parse(input);
        const TextDict flat = ImportModule::ImportFlatJSON(doc.root(), "");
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

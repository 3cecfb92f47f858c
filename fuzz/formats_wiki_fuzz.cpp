// Fuzz target: arbitrary bytes as a wiki-field import. Nothing may crash or
// hang; every row holds every key; and the one-pass link scanner finds
// exactly the links that the regular expression it stands in for finds,
// wherever the expression finishes within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Regex.h"
#include "base/Utf8.h"
#include "expression/Errors.h"
#include "formats/ImportModule.h"
#include "formats/WikiFieldScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vornic;
    // Imported files reach the import as UTF-8 with bad bytes replaced.
    const std::string page = utf8::sanitize(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const std::vector<TextDict> rows = ImportModule::ImportWikiFields(page);
        for (const TextDict& row : rows) {
            if (row.size() != rows.front().size()) std::abort();
        }
    } catch (const XPError&) {  // past the cap of cells
    }

    static const Regex pattern(R"(\[\[([^\]\|]*)([\|]?)(.*?)\]\])");
    WikiFieldScanner scanner(page);
    size_t from = 0;
    try {
        for (;;) {
            const auto m = pattern.search(page, from, OnMatchLimit::Raise);
            const auto link = scanner.next(from);
            if (m.has_value() != link.has_value()) std::abort();
            if (!m) break;
            if (m->groups[1] != link->group1 || m->groups[2] != link->group2 || m->groups[3] != link->group3 ||
                m->end() != link->end) {
                std::abort();
            }
            from = m->end();
        }
    } catch (const RegexError&) {  // the expression ran into its limits
    }
    return 0;
}

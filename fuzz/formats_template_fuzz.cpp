// Fuzz target: template expansion over a relation read from the input. The
// input is a template, a zero byte and a CSV text (read leniently); when the
// CSV holds a third line starting "%", its rest is set as the format list.
// Nothing may crash or hang; an error must be a script error; a relation
// without rows and a template without section tags give the empty text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzWatchdog.h"
#include "expression/Errors.h"
#include "formats/ColumnFormats.h"
#include "formats/CsvReader.h"
#include "formats/Template.h"
#include "relation/Relation.h"

namespace {

using namespace vornic;

[[noreturn]] void broken() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string_view text = input.substr(0, zero);
    const std::string_view csv = zero == std::string_view::npos ? "a,b\n1,x\n2,y" : input.substr(zero + 1);
    fuzz::WatchedInput watched;

    Relation r;
    try {
        SetCSV(r, csv, true);
        const std::vector<std::string_view> lines = CsvLines(csv);
        if (lines.size() > 2 && lines[2].starts_with('%')) Format1(r, lines[2].substr(1));
    } catch (const ScriptError&) {
        // A bad header or format list: expand over what was read.
    } catch (const RunStopped&) {
        return 0;
    }

    std::vector<TemplateSection> sections;
    std::string out;
    try {
        sections = TemplateSections(text);
        out = ToTemplate(r, text);
    } catch (const ScriptError&) {
        return 0;  // a format or the output cap: an error line, not a crash
    } catch (const RunStopped&) {
        return 0;  // ran past the watchdog (say, formats millions of characters wide): stopped, as Stop would
    }
    if ((sections.empty() || r.Cardinality() == 0) && !out.empty()) broken();
    return 0;
}

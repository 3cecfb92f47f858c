// Fuzz target: template expansion over a relation read from the input,
// against a literal model of the rules (row dictionaries, a replace-all per
// column, sections split as written). The input is a template, a zero byte
// and a CSV text (read leniently); when the CSV holds a third line starting
// "%", its rest is set as the format list. Nothing may crash or hang; the
// text or the error must be the model's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzWatchdog.h"
#include "base/CaseMapping.h"
#include "expression/Errors.h"
#include "expression/TextExtensions.h"
#include "formats/ColumnFormats.h"
#include "formats/CsvReader.h"
#include "formats/Template.h"
#include "relation/Relation.h"

namespace {

using namespace vornic;

[[noreturn]] void broken() { std::abort(); }

void replaceAll(std::string& s, const std::string& needle, const std::string& value) {
    for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + value.size())) {
        s.replace(at, needle.size(), value);
    }
}

// The rules as written, over dictionaries.
std::string model(const Relation& r, std::string_view t) {
    std::vector<std::string> tags, texts;
    size_t search = 0, start = 0;
    std::string group;
    for (;;) {
        const size_t open = t.find("{{", search);
        if (open == std::string_view::npos) break;
        const size_t close = t.find("}}", open);
        if (close == std::string_view::npos) {
            search = open + 2;
            continue;
        }
        std::string tag(t.substr(open + 2, close - open - 2));
        if (tag.rfind("group ", 0) == 0) {
            group = tag;
            tag = "group";
        }
        if (tag == "first" || tag == "each" || tag == "last" || tag == "end" || tag == "group") {
            tags.push_back(tag == "group" ? group : tag);
            if (tags.size() > 1) texts.emplace_back(CaseMapping::trim(t.substr(start, open - start)));
            start = close + 2;
        }
        search = close + 2;
    }
    if (!tags.empty()) texts.emplace_back(t.substr(start));

    std::vector<TextDict> rows;
    for (const TupleRef& tuple : r.tuples) {
        TextDict row = tuple->Fields();
        for (const std::string& column : *r.header) {
            if (const std::string* f = r.formats.find(column)) {
                const std::string* v = row.find(column);
                row.set(column, format2(TextExtensions::toNumber(v ? *v : std::string()), *f));
            }
        }
        rows.push_back(std::move(row));
    }
    std::string out;
    const size_t n = rows.size();
    for (size_t j = 0; j < n; ++j) {
        bool afterEach = false;
        for (size_t k = 0; k < tags.size(); ++k) {
            const std::string& tag = tags[k];
            bool emit = false;
            if (tag == "first") emit = j == 0;
            else if (tag == "each") emit = true;
            else if (tag == "last") emit = j == n - 1;
            else if (tag.rfind("group ", 0) == 0) {
                const std::string c(CaseMapping::trim(std::string_view(tag).substr(6)));
                if (const std::string* current = rows[j].find(c)) {
                    const TextDict* other = afterEach ? (j == n - 1 ? nullptr : &rows[j + 1])
                                                      : (j == 0 ? nullptr : &rows[j - 1]);
                    const std::string* value = other ? other->find(c) : nullptr;
                    emit = other == nullptr || value == nullptr || *value != *current;
                }
            }
            if (tag == "each") afterEach = true;
            if (!emit) continue;
            std::string text = texts[k];
            for (const std::string& column : *r.header) {
                const std::string* v = rows[j].find(column);
                replaceAll(text, "{{" + column + "}}", v ? *v : std::string());
            }
            out += text;
        }
    }
    return out;
}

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

    std::string out;
    std::string error;
    try {
        out = ToTemplate(r, text);
    } catch (const XPError& e) {
        // The cap on generated text: the model has none, so nothing to compare.
        if (e.number() == errnum::kTooLarge) return 0;
        error = e.what();
    } catch (const ScriptError& e) {
        error = e.what();
    } catch (const RunStopped&) {
        return 0;  // ran past the watchdog (say, formats millions of characters wide): stopped, as Stop would
    }
    std::string expected;
    std::string expectedError;
    try {
        expected = model(r, text);
    } catch (const ScriptError& e) {
        expectedError = e.what();
    }
    if (error != expectedError || (error.empty() && out != expected)) broken();
    return 0;
}

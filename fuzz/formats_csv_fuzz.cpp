// Fuzz target: the CSV reader against a literal model of its rules. The
// model parses one character at a time and, at a line end inside a quoted
// field, joins the next line on with a blank and parses the row again from
// its start; the reader parses in one pass. Both must give the same header,
// the same rows in the same order and the same error. The first input byte
// chooses the lenient count (bit 0) and the separator bias of the text
// (bit 1 turns "|" into ";"), the rest is the CSV text. The text's bytes
// streamed in small chunks (bits 2-4 choose the size) must read as the
// decoded text read whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzWatchdog.h"
#include "relation_rows.h"
#include "base/CaseMapping.h"
#include "expression/Errors.h"
#include "formats/CsvReader.h"
#include "formats/TextDecoding.h"
#include "relation/Relation.h"

namespace {

using namespace vornic;

[[noreturn]] void broken() { std::abort(); }

struct Outcome {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const Relation& r, std::string error) { return {r.header->names(), rowsOf(r), std::move(error)}; }

// The rules as written: a character at a time, joins by concatenation.
Outcome model(std::vector<std::string> lines, bool lenient) {
    Relation r;
    std::vector<std::string> names;
    char sep = ';';
    bool header = true;
    int64_t joins = 0;
    try {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (header && !lines[i].empty() && lines[i][0] == '#') continue;
            if (header) {
                sep = lines[i].find(';') != std::string::npos ? ';' : ',';
                std::string_view rest = lines[i];
                for (;;) {
                    const size_t at = rest.find(sep);
                    const std::string_view piece = rest.substr(0, at);
                    r.AddColumn(Relation::CleanColumn(CaseMapping::trim(piece)));
                    if (at == std::string_view::npos) break;
                    rest.remove_prefix(at + 1);
                }
                header = false;
                continue;
            }
            const int64_t joinsBefore = joins;
            std::vector<std::string> fields;
            for (;;) {
                fields.clear();
                enum { Start, Quote, Suspend } state = Start;
                std::string buffer;
                bool quoted = false;
                for (char c : lines[i]) {
                    if (state == Start) {
                        if (c == '"') {
                            buffer.clear();
                            quoted = true;
                            state = Quote;
                        } else if (c == sep) {
                            fields.emplace_back(quoted ? std::string_view(buffer) : CaseMapping::trim(buffer));
                            buffer.clear();
                            quoted = false;
                        } else if (!quoted) {
                            buffer += c;
                        }
                    } else if (state == Quote) {
                        if (c == '"') state = Suspend;
                        else buffer += c;
                    } else if (c == '"') {
                        buffer += '"';
                        state = Quote;
                    } else if (c == sep) {
                        fields.push_back(buffer);
                        buffer.clear();
                        quoted = false;
                        state = Start;
                    } else {
                        state = Start;
                    }
                }
                if (state == Quote && i + 1 < lines.size()) {
                    lines[i] += " " + lines[i + 1];
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                    ++joins;
                    continue;
                }
                fields.push_back(buffer);
                break;
            }
            const size_t columns = r.header->size();
            if (fields.size() != columns && !lenient) {
                // The line of the row's start in the text: the joins made
                // before this row moved it up in the list by their number.
                const int64_t line = static_cast<int64_t>(i) + 1 + joinsBefore;
                throw XPError("Read CSV field count in row not header count (line: " + std::to_string(line) +
                                  ", header: " + std::to_string(columns) + ", fields:" +
                                  std::to_string(fields.size()) + ")",
                              99);
            }
            std::vector<std::string> values(columns);
            for (size_t c = 0; c < columns && c < fields.size(); ++c) values[c] = fields[c];
            r.tuples.SetValue(Tuple::Make(r.header, values));
        }
    } catch (const ScriptError& e) {
        return outcomeOf(r, e.what());
    }
    return outcomeOf(r, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const bool lenient = (data[0] & 1) != 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 2) != 0) {
        for (char& c : text) if (c == '|') c = ';';
    }
    fuzz::WatchedInput watched;

    Relation fromText;
    std::string error;
    try {
        SetCSV(fromText, text, lenient);
    } catch (const ScriptError& e) {
        error = e.what();
    } catch (const RunStopped&) {
        return 0;  // the watchdog stopped a slow input, as Stop would
    }
    const Outcome read = outcomeOf(fromText, error);

    // The streamed reader against the whole decoded text.
    const std::string decoded = DecodeText(text, TextEncoding::Utf8);
    Outcome whole = read;
    try {
        if (decoded != text) {
            Relation r;
            std::string e;
            try {
                SetCSV(r, decoded, lenient);
            } catch (const ScriptError& x) {
                e = x.what();
            }
            whole = outcomeOf(r, e);
        }
        Relation streamed;
        std::string e;
        TextSource source(text, static_cast<size_t>(data[0] >> 5) + 1);
        try {
            ReadCSV(streamed, source, TextEncoding::Utf8, lenient, static_cast<size_t>((data[0] >> 2) & 7) + 1);
        } catch (const ScriptError& x) {
            e = x.what();
        }
        if (!(outcomeOf(streamed, e) == whole)) broken();
    } catch (const RunStopped&) {
        return 0;
    }

    std::vector<std::string> lines;
    for (std::string_view line : CsvLines(text)) lines.emplace_back(line);
    try {
        if (!(model(lines, lenient) == read)) broken();
    } catch (const RunStopped&) {
        return 0;
    }

    // Every stored row holds exactly the header's columns.
    const TupleRef empty = fromText.EmptyTuple();
    for (const TupleRef& t : fromText.tuples) {
        if (!t->SameFamily(*empty)) broken();
    }
    return 0;
}

// The import command's four readings of file content. The JSON, XML and
// wiki-field flatteners (ImportModule) do the reading; this file lays out
// what they return, and the plain-text lines, as columns and rows.
#include "Import.h"

#include <string>
#include <vector>

#include "FlatJSONStream.h"
#include "FlatJSONWalk.h"
#include "ImportModule.h"
#include "base/RunControl.h"
#include "text_internal.h"

namespace vornic {

namespace {

// Adds a row that differs from every row added before it by construction
// (a path or a line number of its own): into a relation that held no row
// when the import began it is appended without the probe for an equal row.
void addDistinct(Relation& r, bool wasEmpty, TupleRef row) {
    if (wasEmpty) {
        r.tuples.AppendDistinct(std::move(row));
    } else {
        r.tuples.SetValue(std::move(row));
    }
}

// One row per entry of a flattened document: its path and its text.
void addPathRows(Relation& r, const TextDict& entries) {
    const bool wasEmpty = r.tuples.empty();
    if (wasEmpty) r.tuples.Reserve(entries.size());
    for (const auto& [path, text] : entries) {
        addDistinct(r, wasEmpty, Tuple::Make(r.header, {std::string_view(path), std::string_view(text)}));
        yieldPoint();
    }
}

// One row per scalar of a JSON document. Into an empty relation the rows
// are made as the scan reads the text, with no document between; a text
// that scan leaves (a fault, names that could give two values one path)
// is read into a document first. Where no path can come twice the rows
// are made as the walk meets the scalars, with no dictionary between.
// Paths past the cap, a fault or a stop part way leave the relation as it
// was: into an empty relation the rows go straight in and are taken out
// again; into one with rows they are gathered first.
void addJSONRows(Relation& r, std::string_view content) {
    if (r.tuples.empty()) {
        try {
            auto take = [&](std::string_view path, std::string_view text) {
                r.tuples.AppendDistinct(Tuple::Make(r.header, {path, text}));
            };
            auto drop = [&] { r.tuples.RemoveAll(); };
            switch (ImportModule::StreamFlatJSON(content, ImportModule::kMaxPathBytes, take, drop)) {
                case ImportModule::FlatJSONStream::Done: return;
                case ImportModule::FlatJSONStream::TooLong: ImportModule::throwPathsTooLong();
                case ImportModule::FlatJSONStream::Refused: r.tuples.RemoveAll(); break;
            }
        } catch (...) {
            r.tuples.RemoveAll();
            throw;
        }
    }
    const JsonDocument doc = JsonDocument::Parse(content);
    if (!doc.namesArePlain()) {
        addPathRows(r, ImportModule::ImportFlatJSON(doc.root(), ""));
        return;
    }
    if (r.tuples.empty()) {
        r.tuples.Reserve(doc.scalarsAtMost());
        try {
            ImportModule::WalkFlatJSON(doc.root(), "", ImportModule::kMaxPathBytes,
                                       [&](std::string_view path, std::string_view text) {
                                           r.tuples.AppendDistinct(Tuple::Make(r.header, {path, text}));
                                       });
        } catch (...) {
            r.tuples.RemoveAll();
            throw;
        }
        return;
    }
    std::vector<TupleRef> rows;
    ImportModule::WalkFlatJSON(doc.root(), "", ImportModule::kMaxPathBytes,
                               [&](std::string_view path, std::string_view text) {
                                   rows.push_back(Tuple::Make(r.header, {path, text}));
                               });
    for (TupleRef& row : rows) {
        r.tuples.SetValue(std::move(row));
        yieldPoint();
    }
}

// The wiki fields' rows, each holding every key, under the keys of the
// first row as columns. The keys are taken as written: they need not be
// valid column names.
void addFieldRows(Relation& r, const std::vector<TextDict>& rows) {
    if (rows.empty()) return;
    std::vector<std::string> keys;
    for (const auto& entry : rows.front()) {
        keys.push_back(entry.first);
        yieldPoint();
    }
    r.header = Header::Make(keys);
    std::vector<std::string_view> values(keys.size());
    for (const TextDict& row : rows) {
        for (size_t c = 0; c < keys.size(); ++c) {
            const std::string* value = row.find(keys[c]);
            values[c] = value != nullptr ? std::string_view(*value) : std::string_view();
        }
        r.tuples.SetValue(Tuple::Make(r.header, values));
        yieldPoint();
    }
}

// Every line of the text with its number from 1; empty lines count, and a
// text ending in a line end ends with an empty line.
void addLineRows(Relation& r, std::string_view content) {
    const std::string text = text_internal::unixLineEnds(content);
    std::string_view rest = text;
    const bool wasEmpty = r.tuples.empty();
    for (int64_t number = 1;; ++number) {
        const size_t end = rest.find('\n');
        const std::string digits = std::to_string(number);
        addDistinct(r, wasEmpty, Tuple::Make(r.header, {rest.substr(0, end), std::string_view(digits)}));
        yieldPoint();
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace

ImportReading ChooseReading(std::string_view filename) {
    // The endings are ASCII, so the last bytes are the last characters.
    if (filename.ends_with(".json")) return ImportReading::JSON;
    if (filename.ends_with(".xml")) return ImportReading::XML;
    if (filename.ends_with(".wiki")) return ImportReading::WikiFields;
    return ImportReading::PlainText;
}

void Import(Relation& r, std::string_view content, std::string_view filename) {
    switch (ChooseReading(filename)) {
        case ImportReading::JSON:
            r.header = Header::Make({"path", "text"});
            addJSONRows(r, content);
            break;
        case ImportReading::XML:
            r.header = Header::Make({"path", "text"});
            addPathRows(r, ImportModule::FlattenXMLContent(content));
            break;
        case ImportReading::WikiFields:
            addFieldRows(r, ImportModule::ImportWikiFields(content));
            break;
        case ImportReading::PlainText:
            r.header = Header::Make({"line", "text"});
            addLineRows(r, content);
            break;
    }
}

}  // namespace vornic

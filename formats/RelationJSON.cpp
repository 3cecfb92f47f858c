// The JSON relation text: the writer's fixed layout, and the reader that
// takes the rows of every array of objects under the document's root.
#include <unordered_map>

#include "DocumentError.h"
#include "JsonDocument.h"
#include "RelationText.h"
#include "base/RunControl.h"
#include "expression/TextExtensions.h"
#include "relation/RowFreer.h"
#include "relation/YieldingGrowth.h"
#include "text_internal.h"

namespace vornic {

namespace {

// value escaped for a JSON string; most values need no escape and are
// appended as they stand, without a copy.
void appendEscaped(std::string& out, std::string_view value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == '"' || c == '\\') {
            out += TextExtensions::JSONescape(value);
            return;
        }
    }
    out += value;
}

}  // namespace

std::string JSON(const Relation& r) {
    const Header& header = *r.header;
    std::string out = "{ \"relation\": [ \n";
    RowFreer::TextGuard guard(out);
    bool first = true;
    for (const TupleRef& row : r.tuples) {
        if (!first) out += ",\n";
        first = false;
        out += " { ";
        for (size_t c = 0; c < header.size(); ++c) {
            const std::string_view value = row->ValueIn(header, c);
            // Room for the name, the value with every byte escaped at
            // its longest (\u00XX) and the punctuation around them.
            MakeRoom(out, header[c].size() + 6 * value.size() + 16);
            if (c > 0) out += ", ";
            out += '"';
            out += header[c];  // valid names need no escaping
            out += "\": \"";
            appendEscaped(out, value);
            out += '"';
        }
        out += " } ";
        yieldPoint();
    }
    MakeRoom(out, 4);
    out += "\n]}";
    guard.release();
    return out;
}

namespace {

void requireNode(const JsonValue& v, const char* where) {
    if (!v.isNode()) throw DocumentError(std::string("JSON ") + where + " is not an object or an array");
}

// Rows that lack some of the columns are built over a header of the columns
// they have; such headers are made once per set of columns.
class PartialHeaders {
public:
    HeaderRef forColumns(const Header& full, const std::vector<bool>& present) {
        std::string key(present.begin(), present.end());
        auto it = made_.find(key);
        if (it == made_.end()) {
            std::vector<std::string> names;
            for (size_t c = 0; c < full.size(); ++c) {
                if (present[c]) names.push_back(full[c]);
            }
            it = made_.emplace(std::move(key), Header::Make(std::move(names))).first;
        }
        return it->second;
    }

private:
    std::unordered_map<std::string, HeaderRef> made_;
};

// Finds the members of row objects by name. Rows written by this system
// list their members in column order, so the member at the column's own
// position is tried first; other rows pay for a name index.
class MemberFinder {
public:
    explicit MemberFinder(const JsonValue& object) : object_(object) {}
    // The position of the member named name, or npos.
    size_t find(std::string_view name, size_t guess) {
        if (guess < object_.count() && object_.memberName(guess) == name) return guess;
        if (!indexed_) {
            at_.reserve(object_.count());
            for (size_t m = 0; m < object_.count(); ++m) at_.emplace(object_.memberName(m), m);
            indexed_ = true;
        }
        const auto it = at_.find(name);
        return it == at_.end() ? std::string_view::npos : it->second;
    }

private:
    const JsonValue& object_;
    std::unordered_map<std::string_view, size_t> at_;
    bool indexed_ = false;
};

void readRowArray(Relation& r, const JsonValue& rows) {
    // Column pass: every member name of every object, in order.
    for (size_t i = 0; i < rows.count(); ++i) {
        const JsonValue row = rows.at(i);
        requireNode(row, "row");
        if (row.isArray()) continue;
        for (size_t m = 0; m < row.count(); ++m) {
            // A member named as the column at its own place (rows of one
            // layout) is a column already: adding it would change nothing.
            const std::string_view name = row.memberName(m);
            if (m >= r.header->size() || (*r.header)[m] != name) r.AddColumn(name);
            yieldPoint();
        }
    }
    // Row pass, over the columns as they stand now.
    const HeaderRef header = r.header;
    const size_t columns = header->size();
    PartialHeaders partial;
    std::vector<std::string_view> values;
    std::vector<std::string> nodeTexts;  // the texts of nested values, which values points into
    std::vector<bool> present(columns);
    text_internal::RowBatch batch(r.tuples);
    for (size_t i = 0; i < rows.count(); ++i) {
        const JsonValue row = rows.at(i);
        if (row.isArray()) continue;
        MemberFinder members(row);
        values.clear();
        nodeTexts.clear();
        nodeTexts.reserve(columns);  // no reallocation: values keep pointing into it
        bool all = true;
        for (size_t c = 0; c < columns; ++c) {
            const size_t m = members.find((*header)[c], c);
            present[c] = m != std::string_view::npos;
            if (present[c]) {
                // A scalar's text is read where the document keeps it.
                const JsonValue value = row.at(m);
                if (value.isNode()) {
                    nodeTexts.push_back(value.compactText());
                    values.push_back(nodeTexts.back());
                } else {
                    values.push_back(value.text());
                }
            } else {
                all = false;
            }
            yieldPoint();
        }
        batch.add(Tuple::Make(all ? header : partial.forColumns(*header, present), values));
        yieldPoint();
    }
    batch.flush();
}

}  // namespace

void AssignJSON(Relation& r, std::string_view text) {
    const JsonDocument doc = JsonDocument::Parse(text);
    const JsonValue root = doc.root();
    for (size_t k = 0; k < root.count(); ++k) {
        const JsonValue entry = root.at(k);
        requireNode(entry, "root entry");
        if (entry.isArray()) readRowArray(r, entry);
        yieldPoint();
    }
}

}  // namespace vornic

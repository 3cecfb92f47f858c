// Fuzz target: joins and projections on two small relations built from the
// input. The hash kinds (left, right, semi, anti, outer) are compared with a
// plain nested-loop model of their rows, order and header; conditions and
// projection texts from the input must leave the relation whole, and a
// failure must leave it exactly as it was; a join and a projection run in
// one pass must give what they give apart. A watchdog stops an input that
// runs too long, as the Stop command would. Some inputs make relations of
// up to 47 rows (so the hash join probes in several batches), hold rows over
// another header object of the same names (a union's) or extended rows,
// which derive from the rows they extend.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzWatchdog.h"
#include "relation_rows.h"
#include "base/Errors.h"
#include "relation/Relation.h"

namespace {

using namespace vornic;
using Rows = std::vector<std::vector<std::string>>;

[[noreturn]] void broken() { std::abort(); }

// Reads bytes of the input in turn; zeros once it runs out.
struct Bytes {
    std::string_view data;
    size_t at = 0;
    unsigned next() { return at < data.size() ? static_cast<unsigned char>(data[at++]) : 0; }
    std::string_view rest() { return data.substr(std::min(at, data.size())); }
};

const char* const kValues[] = {"", "1", "11", "x", "1 ", "é"};
const char* const kOtherHeaders[] = {"b,d", "c,b,e", "a,b,c", "x,y", "b", "d,a"};
const char* const kKinds[] = {"natural", "left", "leftsemi", "leftanti", "right", "rightsemi", "rightanti", "outer"};

Relation build(Bytes& in, std::string_view header) {
    Relation r = Relation::FromText(header, std::make_shared<TextDict>(TextDict{{"n", "1"}}));
    const unsigned pick = in.next();
    const unsigned count = pick < 224 ? pick % 8 : pick % 48;
    std::vector<std::string> values(r.header->size());
    for (unsigned i = 0; i < count; ++i) {
        for (std::string& v : values) v = kValues[in.next() % std::size(kValues)];
        r.tuples.SetValue(Tuple::Make(r.header, values));
    }
    return r;
}

struct Model {
    std::vector<std::string> header;
    Rows rows;
};

Model modelOf(const Relation& r) { return {r.header->names(), rowsOf(r)}; }

size_t indexIn(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return names.size();
}

void addOnce(Rows& rows, std::vector<std::string> row) {
    for (const auto& r : rows) {
        if (r == row) return;
    }
    rows.push_back(std::move(row));
}

// The hash kinds by nested loops.
Model leftModel(const Model& l, const Model& r, const std::string& kind) {
    std::vector<std::pair<size_t, size_t>> common;
    std::vector<size_t> otherOnly;
    for (size_t c = 0; c < l.header.size(); ++c) {
        const size_t at = indexIn(r.header, l.header[c]);
        if (at < r.header.size()) common.emplace_back(c, at);
    }
    for (size_t c = 0; c < r.header.size(); ++c) {
        if (indexIn(l.header, r.header[c]) == l.header.size()) otherOnly.push_back(c);
    }
    Model out;
    if (common.empty()) return out;
    out.header = l.header;
    const bool widens = kind == "natural" || kind == "left";
    if (widens) {
        for (size_t c : otherOnly) out.header.push_back(r.header[c]);
    }
    for (const auto& lr : l.rows) {
        bool matched = false;
        for (const auto& rr : r.rows) {
            bool same = true;
            for (auto [a, b] : common) same = same && lr[a] == rr[b];
            if (!same) continue;
            matched = true;
            if (widens) {
                std::vector<std::string> row = lr;
                for (size_t c : otherOnly) row.push_back(rr[c]);
                addOnce(out.rows, row);
            }
        }
        if (kind == "leftsemi" && matched) addOnce(out.rows, lr);
        if (kind == "leftanti" && !matched) addOnce(out.rows, lr);
        if (kind == "left" && !matched) {
            std::vector<std::string> row = lr;
            row.resize(out.header.size());
            addOnce(out.rows, row);
        }
    }
    return out;
}

Model joinModel(const Model& l, const Model& r, const std::string& kind) {
    if (kind == "right") return leftModel(r, l, "left");
    if (kind == "rightsemi") return leftModel(r, l, "leftsemi");
    if (kind == "rightanti") return leftModel(r, l, "leftanti");
    if (kind != "outer") return leftModel(l, r, kind);
    Model out = leftModel(l, r, "left");
    const Model back = leftModel(r, l, "left");
    for (const auto& row : back.rows) {
        std::vector<std::string> reordered(out.header.size());
        for (size_t c = 0; c < back.header.size(); ++c) reordered[indexIn(out.header, back.header[c])] = row[c];
        addOnce(out.rows, reordered);
    }
    return out;
}

// Each row over exactly the header's names, found again by identity.
void checkWhole(const Relation& r) {
    const TupleRef empty = r.EmptyTuple();
    int64_t walked = 0;
    for (const TupleRef& t : r.tuples) {
        if (!t->SameFamily(*empty)) broken();
        if (r.tuples.Lookup(*t) != t.get()) broken();
        ++walked;
    }
    if (walked != r.Cardinality()) broken();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::WatchedInput watched;
    Bytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
    try {
        const unsigned op = in.next();
        const char* otherHeader = kOtherHeaders[in.next() % std::size(kOtherHeaders)];
        Relation mine = build(in, "a,b,c");
        if ((op & 0x40) != 0) mine.Union(build(in, "c,a,b"));
        if ((op & 0x80) != 0) mine.Extend("e = a . b");
        const Relation other = build(in, otherHeader);
        if (op % 3 == 0) {
            const std::string kind = kKinds[in.next() % std::size(kKinds)];
            const Model expected = joinModel(modelOf(mine), modelOf(other), kind);
            mine.Join(other, (in.next() % 2 == 0 ? " " : "") + kind);
            const Model got = modelOf(mine);
            if (got.header != expected.header || got.rows != expected.rows) broken();
            checkWhole(mine);
            return 0;
        }
        if (op % 3 == 2 && (op & 0x20) != 0) {
            // A join and a projection in one pass must give what they give
            // apart, or the same error.
            const std::string kind = kKinds[in.next() % std::size(kKinds)];
            const std::string text(in.rest());
            const auto run = [&](Relation& r, bool together, Model& got) -> std::string {
                try {
                    if (!together || !r.JoinProjected(other, kind, text)) {
                        r.Join(other, kind);
                        r.Project(text);
                    }
                } catch (const ScriptError& e) {
                    return e.what();
                }
                got = modelOf(r);
                return {};
            };
            Relation apart = mine.Clone();
            Relation together = mine.Clone();
            Model apartModel;
            Model togetherModel;
            if (run(apart, false, apartModel) != run(together, true, togetherModel)) broken();
            if (apartModel.header != togetherModel.header || apartModel.rows != togetherModel.rows) broken();
            return 0;
        }
        const Model before = modelOf(mine);
        const std::string text(in.rest());
        try {
            if (op % 3 == 1) mine.Join(other, text);
            else mine.Project(text);
        } catch (const ScriptError&) {
            const Model after = modelOf(mine);
            if (after.header != before.header || after.rows != before.rows) broken();
        }
        checkWhole(mine);
    } catch (const RunStopped&) {
    }
    return 0;
}

// Relation.Serialize and Relation.Deserialize: between a relation and its
// key-value form, rows of an identifier, a key (a column name) and a value.
#include <array>
#include <unordered_map>

#include "Relation.h"
#include "base/RunControl.h"
#include "relation_internal.h"

namespace vornic {

void Relation::Serialize() {
    if (header->size() < 2) throw XPError("Serialize less than 2 properties", 602);
    const Header& h = *header;
    std::string idName = h[0];
    if (idName == "key") idName = "key0";
    if (idName == "value") idName = "value0";
    // Built like every new relation, so the names pass the name rule.
    Relation out = FromList({idName, "key", "value"}, globals);
    if (out.header->size() != 3) throw RelationError("Invalid name", 102);

    // An equal row (same identifier, key and value) adds nothing. The rows
    // are filed in bursts whose probes overlap.
    relation_internal::StoreFiller filler(out.tuples);
    std::array<std::string_view, 3> triple;
    for (const TupleRef& row : tuples) {
        triple[0] = row->ValueIn(h, 0);
        for (size_t c = 1; c < h.size(); ++c) {
            triple[1] = h[c];
            triple[2] = row->ValueIn(h, c);
            uint64_t hash;
            TupleRef made = Tuple::Make(out.header, triple, hash);
            filler.add(std::move(made), hash);
            yieldPoint();
        }
        yieldPoint();
    }
    filler.flush();
    header = out.header;
    tuples = std::move(out.tuples);
}

void Relation::Deserialize() {
    if (header->size() < 3) throw XPError("Deserialize less than 3 properties", 602);
    if (header->size() > 3) throw XPError("Deserialize more than 3 properties", 602);
    // Sorted by the identifier (mode A, stable) on a copy, so a failure
    // later on leaves the relation as it was, unsorted.
    Relation sorted = Clone();
    sorted.Order(std::vector<std::string>{(*header)[0]});
    const std::vector<const Tuple*> rows = [&] {
        std::vector<const Tuple*> list;
        list.reserve(static_cast<size_t>(sorted.Cardinality()));
        for (const TupleRef& row : sorted.tuples) list.push_back(row.get());
        return list;
    }();
    const Header& h = *header;

    // First pass: the identifier column, then each cleaned key in the order
    // of its first occurrence. Each row remembers its key's column.
    Relation out = FromText("", globals);
    out.AddColumn(h[0]);
    std::vector<std::string> names = out.header->names();
    std::unordered_map<std::string, uint32_t> columnOf;
    for (uint32_t c = 0; c < names.size(); ++c) columnOf.emplace(names[c], c);
    std::vector<uint32_t> keyColumn;
    keyColumn.reserve(rows.size());
    // Keys as they stand, to clean each distinct key once.
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> rawColumnOf;
    for (const Tuple* row : rows) {
        const std::string_view raw = row->ValueIn(h, 1);
        auto known = rawColumnOf.find(raw);
        if (known == rawColumnOf.end()) {
            const std::string key = ValidName(CleanColumn(raw));
            if (key.empty()) throw RelationError("Invalid name", 102);
            const auto [it, added] = columnOf.emplace(key, static_cast<uint32_t>(names.size()));
            if (added) names.push_back(key);
            known = rawColumnOf.emplace(std::string(raw), it->second).first;
        }
        keyColumn.push_back(known->second);
        yieldPoint();
    }
    const HeaderRef built = Header::Make(std::move(names));

    // Second pass: one row per run of equal identifiers; a key the
    // identifier lacks gives the empty text, a repeated key the later value.
    // A key naming the identifier column overwrites the identifier.
    OrderedDictionary result;
    relation_internal::StoreFiller filler(result);
    std::vector<std::string_view> values(built->size());
    std::string_view current;
    auto finish = [&] {
        uint64_t hash;
        TupleRef made = Tuple::Make(built, values, hash);
        filler.add(std::move(made), hash);
        yieldPoint();
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string_view id = rows[i]->ValueIn(h, 0);
        if (i == 0 || id != current) {
            if (i != 0) finish();
            std::fill(values.begin(), values.end(), std::string_view());
            values[0] = id;
            current = id;
        }
        values[keyColumn[i]] = rows[i]->ValueIn(h, 2);
        yieldPoint();
    }
    if (!rows.empty()) finish();
    filler.flush();
    header = built;
    tuples = std::move(result);
}

}  // namespace vornic

// Relation.Rename: new names for columns, given as pairs "old new". A column
// keeps its position under its new name, so the rows are rebuilt by
// position: each value stays in its column whatever names the pairs pass
// through ("a b, c a, a d" on (a, c) gives (b, d) with the values in place).
#include <algorithm>

#include "Relation.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "relation_internal.h"

namespace vornic {

void Relation::Rename(const std::vector<std::string>& pairs) {
    // The pairs act one after another on a working copy of the names; each
    // sees the names as the earlier pairs left them.
    std::vector<std::string> names = header->names();
    for (const std::string& pair : pairs) {
        const auto pieces = splitAt(CaseMapping::trim(pair), ' ');
        if (pieces.size() != 2) throw RelationError("Invalid rename", 121);
        const std::string oldName = ValidName(CaseMapping::trim(pieces[0]));
        const std::string newName = ValidName(CaseMapping::trim(pieces[1]));
        const auto at = std::find(names.begin(), names.end(), oldName);
        if (at == names.end()) throw RelationError("Unknown rename", 122);
        // A new name that is no valid name (or an indirect one whose variable
        // is unset) would make an unreachable column with the empty name.
        if (newName.empty()) throw RelationError("Invalid rename", 121);
        // The old name is out of the way first, so "a a" passes unchanged.
        if (newName != oldName && std::find(names.begin(), names.end(), newName) != names.end()) {
            throw RelationError("Rename newname exists already ", 122);
        }
        *at = newName;
        yieldPoint();
    }

    const HeaderRef renamed = Header::Make(std::move(names));
    const Header& h = *header;
    const size_t arity = h.size();
    OrderedDictionary result;
    result.Reserve(static_cast<size_t>(tuples.Count()));
    relation_internal::StoreFiller filler(result);
    std::vector<std::string_view> values(arity);
    for (const TupleRef& row : tuples) {
        for (size_t c = 0; c < arity; ++c) values[c] = row->ValueIn(h, c);
        filler.add(Tuple::Make(renamed, values));
        yieldPoint();
    }
    filler.flush();
    header = renamed;
    tuples = std::move(result);
}

void Relation::Rename(std::string_view pairs) {
    // The pair texts are not trimmed here; the list form trims each one.
    std::vector<std::string> list;
    for (std::string_view piece : splitAt(pairs, ',')) list.emplace_back(piece);
    Rename(list);
}

}  // namespace vornic

// Relation.Order: reading the order command's items and sorting the rows.
#include "Relation.h"
#include "base/RunControl.h"
#include "relation_internal.h"

namespace vornic {

void Relation::Order(std::string_view items) {
    std::vector<std::string> list;
    for (std::string_view piece : splitAt(items, ',')) list.emplace_back(piece);
    Order(list);
}

void Relation::Order(const std::vector<std::string>& items) {
    // Only the first word goes through ValidName, and without trimming: an
    // item after ", " starts with an empty word, which stays empty, and the
    // column behind the blank is taken as it stands when the store trims.
    std::vector<std::string> spec;
    spec.reserve(items.size());
    for (const std::string& item : items) {
        const auto parts = splitAt(item, ' ');
        std::string joined = ValidName(parts[0]);
        for (size_t i = 1; i < parts.size(); ++i) {
            joined.push_back(' ');
            joined.append(parts[i]);
        }
        spec.push_back(std::move(joined));
        yieldPoint();
    }
    tuples.OrderPairs = std::move(spec);
    tuples.Order();
}

}  // namespace vornic

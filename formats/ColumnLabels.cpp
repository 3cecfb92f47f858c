// Parsing the items of the label command into the relation's labels.
#include "ColumnLabels.h"

#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "relation/TextRules.h"

namespace vornic {

void Label(Relation& relation, std::string_view list) {
    std::vector<std::string> items;
    for (std::string_view piece : splitAt(list, ',')) items.emplace_back(piece);
    Label(relation, items);
}

void Label(Relation& relation, const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        // Split at single blanks: a run of blanks inside the label gives
        // empty words, which the join below turns back into the same run.
        const auto words = splitAt(CaseMapping::trim(item), ' ');
        if (words.size() < 2) throw RelationError("Invalid label", 121);
        const std::string column = relation.ValidName(CaseMapping::trim(words[0]));

        std::string joined;
        for (size_t i = 1; i < words.size(); ++i) {
            if (i > 1) joined += ' ';
            joined += words[i];
        }
        // Quotes go after the trimming, so blanks inside them stay.
        std::string label;
        for (char c : CaseMapping::trim(joined)) {
            if (c != '"') label += c;
        }

        if (!relation.header->contains(column)) throw RelationError("Unknown label " + column, 122);
        relation.labels.set(column, std::move(label));
        yieldPoint();
    }
}

}  // namespace vornic

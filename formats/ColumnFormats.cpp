// Column display formats: checking and storing format items, and format2.
#include "ColumnFormats.h"

#include <cmath>

#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "expression/StringUtils.h"
#include "relation/TextRules.h"

namespace vornic {

void Format1(Relation& r, std::string_view text) {
    std::vector<std::string> items;
    for (std::string_view piece : splitAt(text, ',')) items.emplace_back(piece);
    Format1(r, items);
}

void Format1(Relation& r, const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        // Split at single blanks: two blanks in a row make an empty word, so
        // anything but "name "pattern"" fails the count.
        const std::vector<std::string_view> words = splitAt(CaseMapping::trim(item), ' ');
        if (words.size() != 2) throw RelationError("Invalid format", 121);
        const std::string_view name = CaseMapping::trim(words[0]);
        const std::string_view quoted = CaseMapping::trim(words[1]);
        // A lone double quote both begins and ends with one, but holds no
        // pattern between two quotes: it is refused with the unquoted ones.
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
            throw RelationError("Invalid format missing quotes", 121);
        }
        const std::string column = r.ValidName(name);
        if (!r.header->contains(column)) throw RelationError("Unknown field " + column, 122);
        r.formats.set(column, std::string(quoted.substr(1, quoted.size() - 2)));
        yieldPoint();
    }
}

std::string format2(double value, std::string_view format) {
    std::string shown = StringUtils::sprintf(format, {value});
    if (format == "#" && std::fabs(value) < 1e-11) shown.clear();
    if (!shown.empty() && shown.front() == '\'') shown.erase(0, 1);
    return shown;
}

}  // namespace vornic

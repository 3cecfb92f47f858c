// Text templates (the `template` command): a template divided by section
// tags {{first}}, {{each}}, {{last}}, {{end}}, {{group <column>}} and a bare
// {{group}}, whose section texts are emitted per row with every {{column}}
// placeholder filled from the row's display values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "relation/Relation.h"

namespace vornic {

// One section of a template: its stored tag ("first", "each", "last",
// "end", "group <column>", or "" for a bare group with no group tag before
// it) and its text.
struct TemplateSection {
    std::string tag;
    std::string text;
    bool operator==(const TemplateSection&) const = default;
};

// The sections of a template in order. A tag is the text between a "{{"
// and the first "}}" after it, taken exactly (blanks count); a bare
// "group" stands for the last group tag before it. Text before the first
// section tag is dropped; every section text but the last is trimmed.
std::vector<TemplateSection> TemplateSections(std::string_view text);

// The rows of r laid out through the template, in store order: "first"
// sections for the first row, "each" for every row, "last" for the last,
// "end" never, and a group tag where the group column's value changes, as
// a header before the first "each" section and as a footer after it.
// Values of formatted columns are shown through their formats, in
// placeholders and in the group comparisons. Reports progress to
// r.Notifier in two halves on relations of more than 4001 rows. Changes
// nothing. Raises XPError (errnum::kTooLarge) when the text would pass
// kMaxGeneratedLength bytes; errors of format2 pass through.
std::string ToTemplate(const Relation& r, std::string_view text);

}  // namespace vornic

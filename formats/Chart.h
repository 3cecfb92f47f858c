// The chart tag: a relation as one "{{chart|...}}" template call with a
// fresh element id, the chart kind, the first column as category labels,
// the other columns as data series and a free options text. No command
// shows it and nothing reads it.
#pragma once

#include <string>
#include <string_view>

#include "relation/Relation.h"

namespace vornic {

// spec is a kind word ("line" when spec is blank), optionally followed by a
// blank and the options text. The tag is "{{chart|chart<id>|<Kind>|["<labels
// joined by ",">"]|<series>|<options>}}", the id a number from 0 to 999999
// of the shared random generator; a "pie" has its first series only, any
// other kind every series. Nothing is quoted or escaped. Raises
// RelationError "Chart no values" (987) for a relation without columns or
// rows, and for a pie without a second column.
std::string ToChart(const Relation& r, std::string_view spec);

}  // namespace vornic

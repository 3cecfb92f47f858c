// DataRange's text form for inspection; the rest is inline in the header.
#include "editor/support/DataRange.h"

namespace vornic::editor {

std::string DataRange::DebugDescription() const {
    return std::string("[").append(std::to_string(Offset())) + std::string(",").append(std::to_string(EndOffset())) +
           "[";
}

}  // namespace vornic::editor

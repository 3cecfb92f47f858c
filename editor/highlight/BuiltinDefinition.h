// The highlight definition document of the Vornic Language that the editor
// carries built in (resources/highlight/vornic.xml, compiled into the
// library as bytes by the build).
#pragma once

#include <string_view>

namespace vornic::editor {

// The document's UTF-8 text, as the resource file holds it.
std::string_view builtinHighlightDefinition();

}  // namespace vornic::editor

// Operations of the control that serve the model's interfaces directly.
#include "editor/control/CodeEditor.h"

namespace vornic::editor {

// What the highlighter and the lines lock read: the line index, made when
// missing, never null.
std::shared_ptr<LineManager> CodeEditor::private_lines() { return lines(); }

}  // namespace vornic::editor

// Selection, caret position and text access.
#include "editor/control/CodeEditor.h"

namespace vornic::editor {

void CodeEditor::updateDesiredColumn(int64_t offset) {
    if (lines()->Count() == 0) return;
    desiredColumnCharPos = offset < 0 ? CaretPos() : offset;
}

}  // namespace vornic::editor

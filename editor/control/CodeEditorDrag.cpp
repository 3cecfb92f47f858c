// CodeEditor's drag and drop: a text drag of the selection (started by a
// press inside the selection and a drag of 4 pixels), and the drop side:
// the caret follows the pointer, and a drop inserts the dropped text and
// selects it. A drop is a move only when it is this editor's own drag
// landing in this editor; anything else is a copy, so a foreign drop never
// deletes text. The drag state ends when the platform's drag run returns,
// since the platform sends no release after a drag.
#include <string>

#include "editor/control/CodeEditor.h"
#include "editor/control/InputSeams.h"
#include "editor/control/RepaintSuppression.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

void CodeEditor::HandleTextDrag(int64_t x, int64_t y) {
    DragTextSelection = std::make_shared<DataRange>(SelStart(), SelLength());
    DrawablePicturePtr picture = SelectedTextDragImage();
    const std::string text = SelText();
    DragSource = weak_from_this();
    // Keeps this editor alive through the drag's nested event loop.
    auto self = shared_from_this();
    try {
        inputSeams().drag->runTextDrag(text, x, y, picture);
    } catch (...) {
        endTextDrag();
        throw;
    }
    endTextDrag();
}

void CodeEditor::endTextDrag() {
    // The platform's drag took the release with it: the press is over.
    Dragging = false;
    DragTextOnDrag = false;
    DragTextSelection.reset();
    DragSource.reset();
    InvalidateAllLines();
}

bool CodeEditor::Event_DragEnter(DragItem& /*item*/, int64_t /*action*/) {
    inputSeams().pointer->requestFocus();
    return false;
}

bool CodeEditor::Event_DragOver(int64_t x, int64_t y, DragItem& /*item*/, int64_t /*action*/) {
    DragTextPos = CharPosAtXY(x, y);
    // Over any editor but the one dragging its own text, the caret follows.
    if (!DragTextSelection) changeSelection(DragTextPos, 0, false);
    CaretState = true;
    Redraw(false);
    return false;
}

void CodeEditor::Event_DropObject(DragItem& item, int64_t /*action*/) {
    const std::optional<std::string> dropped = item.text();
    if (!dropped) return;
    CurrentEventID = EditorGlobals::NewUndoEventID();  // removal and insertion: one undo step
    RepaintSuppression suppression(*this);

    // A move only for this editor's own drag coming back to it.
    const bool internal = DragSource.lock().get() == this && item.source() == this && DragTextSelection;
    const int64_t position = DragTextPos;
    if (internal) {
        const DataRange dragged = *DragTextSelection;
        if (dragged.Offset() <= position && position <= dragged.Offset() + dragged.Length()) {
            // Dropped onto the dragged text itself: nothing changes.
            return;
        }
        private_remove(dragged.Offset(), dragged.Length(), false);
        const int64_t before = TextLength();
        Insert(position < dragged.Offset() ? position : position - dragged.Length(), *dropped);
        // Exactly the inserted characters (line ends may have been changed).
        changeSelection(SelStart(), -(TextLength() - before), false);
    } else {
        const int64_t before = TextLength();
        Insert(position, *dropped);
        changeSelection(SelStart(), -(TextLength() - before), false);
    }
    suppression.release();

    if (!internal) {
        DragTextOnDrag = false;
        DragTextSelection.reset();
        DragSource.reset();
        InvalidateAllLines();
    }
    inputSeams().pointer->requestFocus();
    Redraw(false);
}

}  // namespace vornic::editor

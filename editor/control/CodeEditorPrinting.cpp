// The printer factory: a printer over this control's text buffer and line
// index (shared, not copied: it reads the text when it draws), on a
// graphics context set to the control's text font and size in plain style.
#include "editor/control/CodeEditor.h"
#include "editor/paint/CodeEditorPrinter.h"

namespace vornic::editor {

std::unique_ptr<editor::CodeEditorPrinter> CodeEditor::CodeEditorPrinter(Graphics& g) {
    g.setTextFont(TextFont());
    g.setTextSize(static_cast<double>(TextSize()));
    g.setBold(false);
    g.setItalic(false);
    g.setUnderline(false);
    return std::make_unique<editor::CodeEditorPrinter>(&g, *TextStorage(), *lines(), TextColor(),
                                                       DisplayInvisibleCharacters(), IndentVisually());
}

}  // namespace vornic::editor

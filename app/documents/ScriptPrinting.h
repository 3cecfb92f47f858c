// Printing a script: the window's page loop over the printer that the
// editor's factory makes, on the printer's pages at 72 units per inch, in
// the printable area of the page settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QPrinter;

namespace vornic::editor {
class CodeEditorPrinter;
class Graphics;
}  // namespace vornic::editor

namespace vornic::app {

// What the window asks of its editor: a printer over the editor's text,
// prepared on g (the editor's factory, CodeEditor::CodeEditorPrinter).
using EditorPrinterFactory = std::function<std::unique_ptr<editor::CodeEditorPrinter>(editor::Graphics& g)>;

// Prints every line on printer (already through the print dialog): "Andale
// Mono" at the editor's size, the pen CCCCCC at the start of each page,
// long lines wrapped, line numbers when lineNumbers. An empty script prints
// one empty page. Returns the page count. Raises std::runtime_error when the
// printer cannot be started.
int64_t PrintScript(QPrinter& printer, const EditorPrinterFactory& factory, bool lineNumbers);

}  // namespace vornic::app

// CodeEditorPrinter: what printing and the code listings need of one
// editor: the graphics context to print on, the text buffer, the line
// index, the text colour and the invisibles and visual-indentation
// settings. Made by the editor's printer factory for one command.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/paint/LinePrintCursor.h"
#include "editor/support/Color.h"
#include "editor/support/DataRange.h"

namespace vornic::editor {

class GapBuffer;
class Graphics;
class LineManager;
class TextLine;

// How far a page got: the last line printed on it, and the first row of
// that line that did not fit (0 when the line was printed whole). The next
// page goes on at that row of that line, or with the following line.
struct PrintPosition {
    int64_t line = -1;
    int64_t row = 0;
    bool operator==(const PrintPosition&) const = default;
};

class CodeEditorPrinter {
public:
    // Holds the three collaborators without owning them; g may be null.
    CodeEditorPrinter(Graphics* g, const GapBuffer& buffer, LineManager& lines, Color defaultColor,
                      bool displayInvisible, bool indentVisually);

    // Prints the block's lines into the box (x, y, width, height) of the
    // page, from line range.Offset through range.Offset + range.Length
    // (every line when range is null), starting at row startRow of the
    // first line; with lineNumbers a gutter of grey line numbers. Rows that
    // would fall below the box go on the next page. Returns {-1, 0} without
    // a graphics context.
    PrintPosition DrawBlock(int64_t x, int64_t y, int64_t width, int64_t height, const DataRange* range, bool wrap,
                            bool lineNumbers, int64_t startRow = 0);

    // The document window's page loop: DrawBlock over every line, page
    // after page, calling newPage between pages. Returns the page count.
    // A line that goes on over the next page is laid out once: each page
    // goes on where the last one stopped.
    int64_t PrintPages(int64_t x, int64_t y, int64_t width, int64_t height, bool wrap, bool lineNumbers,
                       const std::function<void()>& newPage);

    // The HTML code listing (with its style block) and the wikitext code
    // listing of the whole text; lineNumbers changes nothing.
    std::string DrawHTMLBlock(bool lineNumbers);
    std::string DrawwikiBlock(bool lineNumbers);

    Graphics* g;
    const GapBuffer& TextStorage;
    LineManager& lines;
    Color defaultColor;
    bool displayInvisible;
    bool indentVisually;

private:
    // A line laid out up to a page's end, for the next page to go on with
    // at the same place and width.
    struct CarriedLine {
        std::shared_ptr<TextLine> line;
        int64_t x = 0;
        int64_t width = 0;
        std::optional<LinePrintCursor> cursor;
    };
    PrintPosition drawBlock(int64_t x, int64_t y, int64_t width, int64_t height, const DataRange* range, bool wrap,
                            bool lineNumbers, int64_t startRow, CarriedLine& carried);
    std::string listingLines();
};

}  // namespace vornic::editor

// PaintPass: the local state of one paint pass of the editor control,
// shared by the files that paint a line's text area, its gutter and the
// overlays after the line loop. It lives only while drawContents runs.
#pragma once

#include <cstdint>

#include "editor/lines/TextLine.h"
#include "editor/paint/Graphics.h"
#include "editor/support/CharSelection.h"

namespace vornic::editor {

struct PaintPass {
    explicit PaintPass(Graphics& target) : g(target) {}

    // The Graphics of the paint event: the text area, and the gutter when
    // line numbers are shown, are painted on it.
    Graphics& g;
    // The target graphics while line numbers were shown at the start of the
    // pass; null otherwise (no gutter row is then painted).
    Graphics* gutter = nullptr;
    // LineNumOffset read once at the start of the pass.
    int64_t gutterWidth = 0;
    // The control's selection as a painted range (lines -1 to -1 when empty).
    CharSelectionPtr selection;
    // x of character column 0 of every line.
    double textX = 0;
    // y of the current row's bottom edge.
    double lineBottom = 0;
    int64_t firstLine = 0;
    int64_t lastLine = -1;
    int64_t lineIndex = 0;
    // Loop iterations begun, hidden lines included.
    int64_t visited = 0;
    TextLinePtr line;

    // The target's font height, read anew each time (fonts change). Rows
    // are a pixel taller (the control's TextHeight), so the first row's
    // bottom lies at the font height and each next one a row lower.
    double fontHeight() { return g.FontHeight(); }
    double lineTop() { return lineBottom - fontHeight(); }
    // The baseline of the current row's text.
    double baseline() { return lineBottom - (fontHeight() - g.TextAscent()); }
};

}  // namespace vornic::editor

// HighlightHost: what the background highlighter and the lines lock read
// of their editor: its visual-indentation and folding settings, the lines
// on screen, its line index, and the marking of a line for repainting. The
// editor control implements it; tests use a small fake.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/support/DataRange.h"

namespace vornic::editor {

class LineManager;

class HighlightHost {
public:
    virtual ~HighlightHost() = default;

    // Indentation is drawn as a pixel shift (False: the highlighter holds
    // the lines for its whole run).
    virtual bool IndentVisually() const = 0;
    virtual bool EnableLineFoldings() const = 0;
    // The number of lines the editor shows at its height.
    virtual int64_t MaxVisibleLines() = 0;
    // The first line drawn by the last paint and how many it drew.
    virtual DataRange VisibleLineRange() const = 0;
    // Marks a line for repainting at the next paint (negative: all).
    virtual void InvalidateLine(int64_t line) = 0;
    // The editor's line index; never null.
    virtual std::shared_ptr<LineManager> private_lines() = 0;
};

}  // namespace vornic::editor

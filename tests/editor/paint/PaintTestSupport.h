// Helpers of the line drawing tests: a text with its buffer and line
// index, and the recording graphics in the editor's font.
#pragma once

#include <memory>
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/LineManager.h"
#include "editor/lines/TextLine.h"
#include "editor/paint/RecordingGraphics.h"

namespace vornic::editor::testing {

struct Doc {
    explicit Doc(std::string_view text, int64_t tabWidth = 4) {
        buffer->setText(text);
        lines = std::make_shared<LineManager>(buffer, tabWidth);
        lines->setText(buffer->Length());
    }
    TextLine& line(int64_t i) { return *lines->getLine(i); }

    std::shared_ptr<GapBuffer> buffer = std::make_shared<GapBuffer>();
    std::shared_ptr<LineManager> lines;
};

inline RecordingGraphics monaco(double width = 800, double height = 600) {
    RecordingGraphics g(width, height);
    g.setTextFont("Monaco");
    g.setTextSize(12);
    return g;
}

}  // namespace vornic::editor::testing

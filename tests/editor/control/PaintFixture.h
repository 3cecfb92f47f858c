// A control painted on the recording Graphics: 10 px a character, rows of
// 13 px (font 12, ascent 9), so every rule of the paint pass is checked to
// the pixel. The probe opens the control's protected state to the tests;
// marker bitmaps are 22 by 11 (masked pictures 11 by 11).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/RecordingGraphics.h"
#include "editor/paint/RecordingPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace vornic::editor::testing {

class PaintProbe : public CodeEditor {
public:
    PaintProbe() : CodeEditor(nullptr) {}
    using CodeEditor::AutocompleteSuggestionInsertionX;
    using CodeEditor::BlockEndImage;
    using CodeEditor::BlockFoldedImage;
    using CodeEditor::BlockStartImage;
    using CodeEditor::BookmarkImage;
    using CodeEditor::BookmarkTable;
    using CodeEditor::CaretState;
    using CodeEditor::DragSource;
    using CodeEditor::DragTextPos;
    using CodeEditor::DragTextSelection;
    using CodeEditor::fullRefresh;
    using CodeEditor::hasFocus;
    using CodeEditor::HighlightedRanges;
    using CodeEditor::invalidLines;
    using CodeEditor::lines;
    using CodeEditor::mCaretline;
    using CodeEditor::mCaretPos;
    using CodeEditor::mHighlighter;
    using CodeEditor::mRedrawCaret;
    using CodeEditor::mRedrawEverything;
    using CodeEditor::mSelLength;
    using CodeEditor::mSelStart;
    using CodeEditor::offsetForXPos;
    using CodeEditor::previouslyDrawnSelection;
    using CodeEditor::TextStorage;
    using CodeEditor::trailingSuggestion;
    using CodeEditor::XposForOffset;
    using CodeEditor::XYAtCharPos;
    using CodeEditor::CharPosAtXY;
    using CodeEditor::ViewToCharPos;
    using CodeEditor::Dragging;
    using CodeEditor::FoldingOffset;
    using CodeEditor::LineNumOffset;
    using CodeEditor::tmpPicture;
    using CodeEditor::SelectedTextDragImage;
    using CodeEditor::modifiedLines;
    using CodeEditor::Highlight;
    // The text put into the buffer and the line index directly, as the
    // Text setter does, without its selection, undo and highlighter steps.
    void load(const std::string& text) {
        TextStorage()->setText(text);
        lines()->setText(TextStorage()->Length());
    }
    // Selection and caret set as the selection change leaves them.
    void select(int64_t start, int64_t length) {
        mSelStart = start;
        mSelLength = length;
        mCaretPos = start + length;
        mCaretline = lines()->getLineNumberForOffset(mCaretPos, 0);
    }
};

using Call = RecordingGraphics::Call;

class PaintTest : public ::testing::Test, public ControlStage {
protected:
    static constexpr double kWidth = 400, kHeight = 130;
    // "22" in the bold number font, plus 10.
    static constexpr double kGutter = 30;
    static constexpr double kLeft = 4;
    static constexpr double kRow = 13;
    // The font's height: row k's line bottom lies at kFont + k * kRow.
    static constexpr double kFont = 12;

    void SetUp() override {
        ed = std::make_shared<PaintProbe>();
        ed->setIgnoreRepaint(false);
        ed->setSize(static_cast<int64_t>(kWidth), static_cast<int64_t>(kHeight));
        ed->setTextFont("Monaco");
        ed->setTextSize(12);
        ed->setBackColor(Color(0xFFFFFF));
        ed->setTextColor(Color(0x000000));
        ed->setDisplayLineNumbers(true);
        ed->setGutterBackgroundColor(Color(0xEEEEEE));
        ed->setGutterSeparationLineColor(Color(0x888888));
        ed->setLineNumbersColor(Color(0x888888));
        ed->setLineNumbersTextFont("Monaco");
        ed->setLineNumbersTextSize(10);
        ed->setLeftMarginOffset(static_cast<int64_t>(kLeft));
        ed->setTextSelectionColor(Color(0x3399FF));
        ed->setCaretColor(Color(0x000000));
    }
    void TearDown() override { EditorGlobals::resetForTests(); }

    // "line_00" ... : each line one word of 7 characters and its delimiter, so line k
    // starts at offset 8k.
    static std::string numberedLines(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i) text += "\n";
            text += "line_" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        }
        return text;
    }

    RecordingGraphics paint(double width = kWidth, double height = kHeight) {
        RecordingGraphics g(width, height);
        ed->Event_Paint(g, {});
        return g;
    }

    static std::vector<Call> callsOf(const RecordingGraphics& g, Call::Kind kind) {
        std::vector<Call> out;
        for (const Call& c : g.calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    static std::vector<Call> callsIn(const RecordingGraphics& g, Call::Kind kind, Color color) {
        std::vector<Call> out;
        for (const Call& c : g.calls)
            if (c.kind == kind && c.color == color) out.push_back(c);
        return out;
    }
    // The first string call with that text; fails the test when none.
    static Call stringCall(const RecordingGraphics& g, const std::string& text) {
        for (const Call& c : g.calls)
            if (c.kind == Call::String && c.text == text) return c;
        ADD_FAILURE() << "no string \"" << text << "\"";
        return Call{};
    }
    static bool hasString(const RecordingGraphics& g, const std::string& text) {
        for (const Call& c : g.calls)
            if (c.kind == Call::String && c.text == text) return true;
        return false;
    }

    std::shared_ptr<PaintProbe> ed;
};

struct Box {
    double x, y, width, height;
};

inline void expectBox(const Call& c, Box b, const std::string& what) {
    EXPECT_DOUBLE_EQ(c.x, b.x) << what;
    EXPECT_DOUBLE_EQ(c.y, b.y) << what;
    EXPECT_DOUBLE_EQ(c.width, b.width) << what;
    EXPECT_DOUBLE_EQ(c.height, b.height) << what;
}

}  // namespace vornic::editor::testing

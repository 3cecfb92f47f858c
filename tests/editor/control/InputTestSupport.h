// What the input tests share: a control with the input state in reach, on
// the recording platform (its tick counter set by the test) and the input
// fakes, opened and holding a text; pixel points of character offsets.
#pragma once

#include <string>
#include <vector>

#include "editor/support/UndoManager.h"
#include "tests/editor/control/ControlTestSupport.h"
#include "tests/editor/control/InputFakes.h"

namespace vornic::editor::testing {

class InputProbe : public ProbeEditor {
public:
    using ProbeEditor::ProbeEditor;
    using CodeEditor::changeSelection;
    using CodeEditor::CurrentEventID;
    using CodeEditor::DeleteChars;
    using CodeEditor::Dragging;
    using CodeEditor::DragTextOnDrag;
    using CodeEditor::DragTextPos;
    using CodeEditor::DragTextSelection;
    using CodeEditor::HandleKeyDown;
    using CodeEditor::HandleTextDrag;
    using CodeEditor::isDoubleClick;
    using CodeEditor::LTrimLines;
    using CodeEditor::selectedLine;
    using CodeEditor::typing;
};

class InputTest : public ControlTest {
protected:
    // An opened control of 360 by 130 pixels (10 rows of 13) holding text,
    // caret at 0, on the input fakes; repaints allowed.
    std::shared_ptr<InputProbe> editor(const std::string& text) {
        auto e = std::make_shared<InputProbe>(platform);
        e->setSize(360, 130);
        e->setInputSeams(fakes.seams());
        e->Event_Open();
        e->setIgnoreRepaint(false);
        e->setText(text);
        return e;
    }

    // Types each key of keys (one key text each) at the present tick.
    static void type(CodeEditor& e, const std::vector<std::string>& keys) {
        for (const std::string& k : keys) e.Event_KeyDown(k);
    }
    static void type(CodeEditor& e, const std::string& key) { e.Event_KeyDown(key); }

    // A point inside the character cell at offset (its left half), in the
    // control's pixels.
    static std::pair<int64_t, int64_t> pointAt(CodeEditor& e, int64_t offset) {
        double x = 0;
        double y = 0;
        e.XYAtCharPos(offset, x, y);
        return {static_cast<int64_t>(x) + 2, static_cast<int64_t>(y) - 3};
    }

    // Undoes until nothing is left; returns how many steps it took.
    static int undoAll(CodeEditor& e) {
        int steps = 0;
        while (e.CanUndo() && steps < 100) {
            e.Undo();
            ++steps;
        }
        return steps;
    }

    InputFakes fakes;
};

// The key texts of the control codes.
inline const std::string kBackspace = "\x08";
inline const std::string kDelete = "\x7f";
inline const std::string kLeft = "\x1c";
inline const std::string kRight = "\x1d";
inline const std::string kUp = "\x1e";
inline const std::string kDown = "\x1f";
inline const std::string kReturn = "\r";
inline const std::string kEnter = "\x03";
inline const std::string kEscape = "\x1b";
inline const std::string kTab = "\t";

}  // namespace vornic::editor::testing

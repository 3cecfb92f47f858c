// What the editing tests share: the control with the editing core's
// protected members in reach, and a fixture that records the host events
// of the text and the selection, in order, as short texts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "editor/highlight/ModifiedLineRangeManager.h"
#include "editor/support/UndoManager.h"

namespace vornic::editor::testing {

class EditProbe : public ProbeEditor {
public:
    explicit EditProbe(std::shared_ptr<ControlPlatform> platform) : ProbeEditor(std::move(platform)) {}

    using CodeEditor::changeSelection;
    using CodeEditor::CurrentEventID;
    using CodeEditor::CurrentWord;
    using CodeEditor::HighLighterTaskBusy;
    using CodeEditor::highLighterTask;
    using CodeEditor::internalReplace;
    using CodeEditor::IsAlpha;
    using CodeEditor::IsBlockChar;
    using CodeEditor::IsWhitespace;
    using CodeEditor::matchesRegex;
    using CodeEditor::MatchingBlockHighlight;
    using CodeEditor::NextBlockChar;
    using CodeEditor::nextAlpha;
    using CodeEditor::nextCharInSet;
    using CodeEditor::nextNonAlpha;
    using CodeEditor::nextNonWhitespace;
    using CodeEditor::PreviousBlockChar;
    using CodeEditor::previousAlpha;
    using CodeEditor::previousCharInSet;
    using CodeEditor::previousLineDelimiter;
    using CodeEditor::previousNonAlpha;
    using CodeEditor::previousNonWhitespace;
    using CodeEditor::Reverse;
    using CodeEditor::StopHighlighter;
    using CodeEditor::trailingSuggestion;
};

class EditTest : public ControlTest {
protected:
    // A control holding text (through the Text setter), its events
    // recorded from then on.
    std::shared_ptr<EditProbe> open(const std::string& text = "") {
        auto e = std::make_shared<EditProbe>(platform);
        e->setSize(360, 560);
        e->setText(text);
        record(*e);
        return e;
    }

    void record(CodeEditor& e) {
        e.Events.TextChanged = [this] { events.push_back("changed"); };
        e.Events.TextInserted = [this](int64_t offset, const std::string& text) {
            events.push_back("inserted " + std::to_string(offset) + " '" + text + "'");
        };
        e.Events.TextRemoved = [this](int64_t offset, const std::string& text) {
            events.push_back("removed " + std::to_string(offset) + " '" + text + "'");
        };
        e.Events.SelChanged = [this](int64_t line, int64_t column, int64_t length) {
            events.push_back("sel " + std::to_string(line) + ":" + std::to_string(column) + "+" +
                             std::to_string(length));
        };
    }

    // The recorded events since the last call, then forgotten.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }

    // The selection as "start+length", the caret after "@".
    static std::string selection(CodeEditor& e) {
        return std::to_string(e.SelStart()) + "+" + std::to_string(e.SelLength()) + "@" + std::to_string(e.CaretPos());
    }

    std::vector<std::string> events;
};

using V = std::vector<std::string>;

}  // namespace vornic::editor::testing

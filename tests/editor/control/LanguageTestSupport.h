// Helpers of the language-service tests: a control whose protected
// operations the tests may call, on the recording platform, the
// built-in definition and a small fixture definition (nested blocks, a
// line-continuation marker, markers under an indentation state, symbols of
// the types "class" and "method", and a placeholder pattern), and the
// highlighter run to its end by hand.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "editor/control/CodeEditor.h"
#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"
#include "editor/support/MessageCenter.h"

namespace vornic::editor::testing {

// begin/end blocks; "sql" opens a block and the state "sql", in which only
// "query"/"done" blocks and "endsql" count; "_" at a line's end continues
// the statement by two levels.
inline const char* kFixtureDefinition = R"(<?xml version="1.0" encoding="UTF-8"?>
<highlightDefinition version="1.4">
	<name>Fixture</name>
	<blockStartMarker indent="1">^begin\b</blockStartMarker>
	<blockEndMarker>^end\b</blockEndMarker>
	<blockStartMarker indent="1" newstate="sql">^sql\b</blockStartMarker>
	<blockEndMarker condition="sql" newstate="">^endsql\b</blockEndMarker>
	<blockStartMarker condition="sql" indent="2">^query\b</blockStartMarker>
	<blockEndMarker condition="sql">^done\b</blockEndMarker>
	<lineContinuationMarker indent="2">_$</lineContinuationMarker>
	<symbols>
		<symbol type="class"><entryRegEx>^\s*class\s+\w+</entryRegEx></symbol>
		<symbol type="method"><entryRegEx>\bmethod\s+\w+</entryRegEx></symbol>
	</symbols>
	<placeholders highlightColor="#000000" backgroundColor="#E0E0E0">&lt;#.*?#&gt;</placeholders>
	<contexts defaultColor="#000000" caseSensitive="no">
		<highlightContext name="Keywords" highlightColor="#0000CC">
			<keywords><string>begin</string><string>end</string></keywords>
		</highlightContext>
	</contexts>
</highlightDefinition>
)";

inline std::shared_ptr<HighlightDefinition> loadDefinition(const std::string& xml) {
    auto d = std::make_shared<HighlightDefinition>();
    if (!d->LoadFromXml(xml)) return nullptr;
    return d;
}
inline std::shared_ptr<HighlightDefinition> fixtureDefinition() { return loadDefinition(kFixtureDefinition); }
inline std::shared_ptr<HighlightDefinition> builtinDefinition() {
    return loadDefinition(std::string(builtinHighlightDefinition()));
}

// The control with the language services' protected operations opened up.
class LangEditor : public ProbeEditor {
public:
    using ProbeEditor::ProbeEditor;
    using CodeEditor::AutocompleteEOL;
    using CodeEditor::AutocompleteManual;
    using CodeEditor::AutocompleteOptionSelected;
    using CodeEditor::changeSelection;
    using CodeEditor::CurrentAutocompleteOptions;
    using CodeEditor::CurrentEventID;
    using CodeEditor::fetchAutocompleteOptions;
    using CodeEditor::FoldingOffset;
    using CodeEditor::IndentLines;
    using CodeEditor::indentStr;
    using CodeEditor::LineSymbolsRemoved;
    using CodeEditor::lineClosesBlock;
    using CodeEditor::OpeningBlockLineForLine;
    using CodeEditor::OptionForTrailingSuggestion;
    using CodeEditor::private_indentline;
    using CodeEditor::trailingSuggestion;
    using CodeEditor::updateIndentation;
    using CodeEditor::XYAtCharPos;
    using CodeEditor::AutocompleteSuggestionInsertionX;

    // Sets the two indentation switches without their whole-text pass.
    void setModesOnly(bool visual, bool keepIndented) {
        mIndentVisually = visual;
        mKeepEntireTextIndented = keepIndented;
    }

    // The level of every line (tab stops or pixels).
    std::vector<int64_t> levels() {
        std::vector<int64_t> out;
        for (int64_t i = 0; i < lines()->Count(); ++i) out.push_back(lines()->getLine(i)->indent());
        return out;
    }
};

// The control's stage (class-wide state reset, timers on a hand-cranked
// loop, marker pictures 11 pixels wide, a recording platform) and one
// editor on it. A struct, not a test fixture, so that a table's cases each
// get a new one.
struct LangFixture : ControlStage {
    LangFixture() {
        editor = std::make_shared<LangEditor>(platform);
        editor->setSize(400, 560);
        editor->setIgnoreRepaint(false);
    }
    ~LangFixture() {
        editor->Event_Close();
        EditorGlobals::resetForTests();
    }
    // The document window's road: the text, the definition, visual
    // indentation kept for the whole text (which gives every line its block
    // state), then the highlighter run to its end.
    void load(const std::string& text, std::shared_ptr<HighlightDefinition> definition) {
        editor->setText(text);
        editor->setSyntaxDefinition(std::move(definition));
        editor->setModesOnly(true, true);
        editor->ReindentText();
        highlightAll();
    }
    // Runs the background highlighter (and the message queue) to the end.
    void highlightAll() {
        for (int i = 0; i < 100000; ++i) {
            const MessageQueue* queue = MessageCenter::queue();
            if (!editor->HighLighterTaskBusy() && (!queue || queue->size() == 0)) return;
            loop.advance(20);
        }
    }
    std::shared_ptr<LangEditor> editor;
};

}  // namespace vornic::editor::testing

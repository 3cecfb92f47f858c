// What the control's tests share: class-wide state reset, the hand-cranked
// timers, recording pictures (marker bitmaps 22 by 11, so markers are 11 by
// 11), a recording platform, and a control whose protected members a test
// may reach.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/ControlFakes.h"
#include "editor/lines/LineManager.h"
#include "editor/paint/RecordingPicture.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/ManualTimer.h"

namespace vornic::editor::testing {

// The control with its protected members in reach.
class ProbeEditor : public CodeEditor {
public:
    explicit ProbeEditor(std::shared_ptr<ControlPlatform> platform) : CodeEditor(std::move(platform)) {}

    using CodeEditor::BookmarkTable;
    using CodeEditor::setBookmarkTable;
    using CodeEditor::CalculateMaxHorizontalSB;
    using CodeEditor::CalculateMaxVerticalSB;
    using CodeEditor::caretBlinker;
    using CodeEditor::CaretState;
    using CodeEditor::changeScrollValues;
    using CodeEditor::DragSource;
    using CodeEditor::fullRefresh;
    using CodeEditor::hasFocus;
    using CodeEditor::Highlight;
    using CodeEditor::receiveMessage;
    using CodeEditor::HighlightedRanges;
    using CodeEditor::horizontalSB;
    using CodeEditor::invalidLines;
    using CodeEditor::lastLongestLineLength;
    using CodeEditor::lastLongestLinePixels;
    using CodeEditor::LineCountChanged;
    using CodeEditor::LineNumOffset;
    using CodeEditor::lines;
    using CodeEditor::loadingDocument;
    using CodeEditor::MaxLineLengthChanged;
    using CodeEditor::mCaretline;
    using CodeEditor::mCaretPos;
    using CodeEditor::mHighlighter;
    using CodeEditor::mIgnoreRepaintCount;
    using CodeEditor::mLines;
    using CodeEditor::mlineNumOffset;
    using CodeEditor::mTextHeight;
    using CodeEditor::mMaxVisibleLines;
    using CodeEditor::mVisibleLineRange;
    using CodeEditor::desiredColumnCharPos;
    using CodeEditor::caretDesiredColumn;
    using CodeEditor::updateDesiredColumn;
    using CodeEditor::CurrentDocumentSymbols;
    using CodeEditor::enableBlinker;
    using CodeEditor::sharedTmpPicture;
    using CodeEditor::mRedrawCaret;
    using CodeEditor::mRedrawEverything;
    using CodeEditor::mSelLength;
    using CodeEditor::mTextstorage;
    using CodeEditor::mWindowIsClosing;
    using CodeEditor::modifiedLines;
    using CodeEditor::PageDown;
    using CodeEditor::PageUp;
    using CodeEditor::ScrollEnd;
    using CodeEditor::ScrollHome;
    using CodeEditor::setCurrentFocusedField;
    using CodeEditor::setLineNumOffset;
    using CodeEditor::TextStorage;
    using CodeEditor::tmpPicture;
    using CodeEditor::UndoMgr;
    using CodeEditor::verticalSB;
    using CodeEditor::visibleAndHiddenLines;
    using CodeEditor::BlockStartImage;
    using CodeEditor::BookmarkImage;
    using CodeEditor::RightMarginLineImage;
    using CodeEditor::mBlockstartimage;
    using CodeEditor::PictureWidthOf;

    // Puts text into the buffer and the line index without the Text
    // setter (no selection change, no undo, no highlighter).
    void loadLines(const std::string& text) {
        TextStorage()->setText(text);
        lines()->setText(TextStorage()->Length());
    }
};

// What a control stands on in the tests: class-wide state reset, the timers
// on a hand-cranked loop, the recording pictures with the marker bitmaps,
// and a recording platform whose calls go to log.
struct ControlStage {
    ControlStage() {
        EditorGlobals::resetForTests();
        loop.install();
        pictures->addMarkerBitmaps();
        EditorGlobals::setPictureFactory(pictures);
    }

    // The beeps so far: the recording platform logs each as "beep".
    int beeps() const { return static_cast<int>(std::count(log->begin(), log->end(), "beep")); }

    ManualEventLoop loop;
    std::shared_ptr<RecordingPictureFactory> pictures = std::make_shared<RecordingPictureFactory>();
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingPlatform> platform = std::make_shared<RecordingPlatform>(log);
};

class ControlTest : public ::testing::Test, public ControlStage {
protected:
    void TearDown() override { EditorGlobals::resetForTests(); }

    // A new control of 360 by 560 pixels on the recording platform.
    std::shared_ptr<ProbeEditor> make(int64_t width = 360, int64_t height = 560) {
        auto e = std::make_shared<ProbeEditor>(platform);
        e->setSize(width, height);
        return e;
    }

    // Counts AskRedraw on e.
    void countRedraws(CodeEditor& e) {
        e.Events.AskRedraw = [this] { ++redraws; };
    }

    int redraws = 0;
};

// n lines "line 0" ... "line n-1", joined by LF.
inline std::string numberedLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i > 0) text += '\n';
        text += "line ";
        text += std::to_string(i);
    }
    return text;
}

}  // namespace vornic::editor::testing

// The control's side of background highlighting: making its one
// LineHighlighter (on first use, kept across stops), starting it after
// changes, stopping it before the text or the definition is replaced, and
// the messages of the line index and the highlighter that reach the
// control through the message bus.
//
// Everything runs on the main thread: the highlighter works in timer
// slices that end between lines, so "running" means a slice is due and a
// stop takes effect before the next line.
#include <cassert>

#include "editor/control/CodeEditor.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/highlight/ModifiedLineRangeManager.h"
#include "editor/lines/LineManager.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/MessageCenter.h"

namespace vornic::editor {

std::shared_ptr<LineHighlighter> CodeEditor::highLighterTask(bool create) {
    if (mHighlighter || !create) return mHighlighter;
    std::shared_ptr<CodeEditor> self = shared_from_this();
    mHighlighter = std::make_shared<LineHighlighter>(std::weak_ptr<HighlightHost>(self), SyntaxDefinition(),
                                                     modifiedLines(), TextStorage(), lines());
    MessageCenter::registerForMessage(std::weak_ptr<MessageReceiver>(self),
                                      Variant(ObjectRef(mHighlighter->messageType())));
    return mHighlighter;
}

void CodeEditor::Highlight() {
    if (isClosed()) return;
    if (!mHighlighter || !mHighlighter->IsRunning()) highLighterTask(true)->Run();
}

void CodeEditor::HighlightNow(Timer&) { Highlight(); }

bool CodeEditor::HighLighterTaskBusy() { return mHighlighter && mHighlighter->IsRunning(); }

void CodeEditor::StopHighlighter() {
    if (!mHighlighter) return;
    if (mHighlighter->IsRunning()) mHighlighter->Kill();
    // The next lines guard makes a fresh section; a guard still holding the
    // old one leaves exactly that one.
    if (mLines) mLines->linesLock = nullptr;
}

void CodeEditor::ReHighlight() {
    lines()->MarkAllLinesAsChanged();
    Highlight();
}

void CodeEditor::receiveMessage(const Message& message) {
    assert(EditorGlobals::isMainThread() && "editor messages arrive on the main thread");
    if (isClosed()) return;
    const int64_t kind = message.Kind();
    const void* sender = message.Sender().get();
    if (mLines && sender == mLines.get()) {
        switch (kind) {
        case LineManager::kLineCountChanged:
            LineCountChanged(message.InfoInteger(Message::kFirstArgumentKey));
            break;
        case LineManager::kLinesChanged: {
            const int64_t first = message.InfoInteger(Message::kFirstArgumentKey);
            const int64_t count = message.InfoInteger(Message::kSecondArgumentKey);
            // The caret line is coloured at once, so typing shows its colours
            // before the next slice.
            if (first == CaretLine() && mHighlighter && mHighlighter->IsRunning()) mHighlighter->HighlightLine(first);
            if (!(SyntaxDefinition() == nullptr && loadingDocument)) modifiedLines()->AddRange(first, count);
            break;
        }
        case LineManager::kLongestLineChanged:
            MaxLineLengthChanged(message.InfoInteger(Message::kFirstArgumentKey));
            break;
        case LineManager::kLineSymbolsRemoved: {
            const Variant removed = message.Info(Variant(Message::kFirstArgumentKey));
            if (const ObjectRef* ref = std::get_if<ObjectRef>(&removed)) {
                if (std::shared_ptr<RemovedSymbolLines> lineList = ref->as<RemovedSymbolLines>())
                    LineSymbolsRemoved(*lineList);
            }
            break;
        }
        default:
            break;
        }
    } else if (mHighlighter && sender == mHighlighter.get()) {
        switch (kind) {
        case LineHighlighter::kHighlightingDone:
            // A paint that found the lines held by the run painted nothing.
            repaintAfterHighlighterRun();
            if (Events.HighlightingComplete) Events.HighlightingComplete();
            break;
        case LineHighlighter::kLineHighlighted:
            LineHighlighted(message.InfoInteger(Message::kFirstArgumentKey));
            break;
        case LineHighlighter::kScreenLinesDone:
            Redraw(false);
            break;
        default:
            break;
        }
    }
}

}  // namespace vornic::editor

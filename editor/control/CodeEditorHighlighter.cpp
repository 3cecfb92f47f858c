// Control of the background highlighter and the handling of the messages of
// the line index and the highlighter.
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/EditorHelpers.h"
#include "editor/highlight/LineHighlighter.h"
#include "editor/highlight/ModifiedLineRangeManager.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/MessageCenter.h"

namespace vornic::editor {

void CodeEditor::StopHighlighter() {
    if (!mHighlighter) return;
    // The highlighter stops between lines, giving back every lines lock
    // it holds; then the line index's lock object is dropped, so the next
    // LinesLock makes a fresh one.
    if (mHighlighter->IsRunning()) mHighlighter->Kill();
    lines()->linesLock.reset();
}

std::shared_ptr<LineHighlighter> CodeEditor::highLighterTask(bool create) {
    if (!mHighlighter && create) {
        auto self = shared_from_this();
        mHighlighter = std::make_shared<LineHighlighter>(std::weak_ptr<HighlightHost>(self), SyntaxDefinition(),
                                                         modifiedLines(), TextStorage(), lines());
        MessageCenter::registerForMessage(std::weak_ptr<MessageReceiver>(self),
                                          Variant(ObjectRef(mHighlighter->messageType())));
    }
    return mHighlighter;
}

void CodeEditor::Highlight() {
    if (mHighlighter && mHighlighter->IsRunning()) return;
    highLighterTask(true)->Run();
}

void CodeEditor::receiveMessage(const Message& message) {
    // A closed control takes no messages.
    if (mWindowIsClosing) return;
    const ObjectRef* poster = std::get_if<ObjectRef>(&message.MessageType());
    const void* type = poster ? poster->get() : nullptr;
    if (mLines && type == mLines.get()) {
        switch (message.Kind()) {
            case LineManager::kLineCountChanged:
                LineCountChanged(message.InfoInteger(Message::kFirstArgumentKey));
                break;
            case LineManager::kLinesChanged: {
                // While a text is loaded without a definition, nothing waits
                // for colouring.
                if (loadingDocument && !mSyntaxDefinition) break;
                const int64_t first = message.InfoInteger(Message::kFirstArgumentKey);
                modifiedLines()->AddRange(first, message.InfoInteger(Message::kSecondArgumentKey));
                if (first == CaretLine() && mHighlighter && mHighlighter->IsRunning())
                    mHighlighter->HighlightLine(first);
                break;
            }
            case LineManager::kLongestLineChanged:
                MaxLineLengthChanged(message.InfoInteger(Message::kFirstArgumentKey));
                break;
            default:
                break;
        }
    } else if (mHighlighter && type == mHighlighter.get()) {
        switch (message.Kind()) {
            case LineHighlighter::kLineHighlighted:
                InvalidateLine(message.InfoInteger(Message::kFirstArgumentKey));
                break;
            case LineHighlighter::kScreenLinesDone:
                Redraw(false);
                break;
            case LineHighlighter::kHighlightingDone:
                repaintAfterHighlighterRun();
                break;
            default:
                break;
        }
    }
}

}  // namespace vornic::editor

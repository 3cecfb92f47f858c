// CodeEditor's keyboard path: the key event (the host's KeyDown first, the
// blink restarted), the dispatch of control codes to deletion, caret moves
// and scrolling, the host's autocompletion trigger, and typing with its
// undo runs, bracket closing and automatic indentation; DeleteChars with
// word deletion and the whole-text indentation rule. The key text arrives
// already translated by the platform (editor/widget turns a QKeyEvent into
// the control codes below or the typed text, and consumes dead keys).
#include <algorithm>
#include <string>
#include <string_view>

#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/InputSeams.h"
#include "editor/control/RepaintSuppression.h"
#include "editor/highlight/TextPlaceholder.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/Timer.h"

namespace vornic::editor {

namespace {

// The codes that HandleKeyDown acts on.
constexpr char32_t kHome = 1;
constexpr char32_t kEnd = 4;
constexpr char32_t kBackspace = 8;
constexpr char32_t kTab = 9;
constexpr char32_t kPageUp = 11;
constexpr char32_t kPageDown = 12;
constexpr char32_t kReturn = 13;
constexpr char32_t kLeft = 28;
constexpr char32_t kRight = 29;
constexpr char32_t kUp = 30;
constexpr char32_t kDown = 31;
constexpr char32_t kDelete = 127;

// An undo run lasts at most this many ticks from its first key (3 s).
constexpr int64_t kUndoRunTicks = 180;

// The code of the first character of a key text; 0 for the empty text.
char32_t keyCode(std::string_view key) {
    if (key.empty()) return 0;
    size_t pos = 0;
    return utf8::decode(key, pos);
}

// Caret, scroll and deletion keys: never offered as an autocompletion
// command.
bool isNavigationOrDeletion(char32_t c) {
    switch (c) {
        case kBackspace:
        case kDelete:
        case kLeft:
        case kRight:
        case kUp:
        case kDown:
        case kPageUp:
        case kPageDown:
        case kHome:
        case kEnd:
            return true;
        default:
            return false;
    }
}

bool isBlank(std::string_view text) { return CaseMapping::trim(text).empty(); }

}  // namespace

const InputSeams& CodeEditor::inputSeams() {
    if (!mInput) mInput = std::make_shared<InputSeams>(InputSeams::headless());
    return *mInput;
}

void CodeEditor::setInputSeams(InputSeams seams) {
    InputSeams defaults = InputSeams::headless();
    if (!seams.keyboard) seams.keyboard = defaults.keyboard;
    if (!seams.clipboard) seams.clipboard = defaults.clipboard;
    if (!seams.drag) seams.drag = defaults.drag;
    if (!seams.editMenu) seams.editMenu = defaults.editMenu;
    if (!seams.pointer) seams.pointer = defaults.pointer;
    mInput = std::make_shared<InputSeams>(std::move(seams));
}

bool CodeEditor::Event_KeyDown(const std::string& key) {
    // The platform has translated the key; an empty text is a dead key
    // waiting for the next one (or nothing produced): consumed.
    if (key.empty()) return true;
    if (Events.KeyDown && Events.KeyDown(key)) {
        Redraw(false);
        return true;
    }
    if (caretBlinker) caretBlinker->timer().reset();
    return HandleKeyDown(key);
}

void CodeEditor::startUndoRun(bool typed) {
    // A run of one kind groups its keys for at most kUndoRunTicks from the
    // first one; the group id itself comes from the editor-wide counter,
    // the ticks only time the run.
    const int64_t now = platform().ticks();
    if (typing != typed || CurrentEventID == 0 || typingRunTicks + kUndoRunTicks < now) {
        CurrentEventID = EditorGlobals::NewUndoEventID();
        typingRunTicks = now;
    }
    typing = typed;
}

bool CodeEditor::HandleKeyDown(const std::string& key) {
    RepaintSuppression suppression(*this);
    const char32_t c = keyCode(key);
    const KeyboardState& keys = *inputSeams().keyboard;
    const bool option = keys.OptionKey();
    const bool command = keys.CommandKey();

    // The host may turn any key but the caret, scroll and deletion keys
    // into an autocompletion command (the options are fetched first).
    bool handled = false;
    if (!isNavigationOrDeletion(c) && EnableAutocomplete && Events.ShouldTriggerAutocomplete) {
        const bool hasOptions = fetchAutocompleteOptions();
        if (Events.ShouldTriggerAutocomplete(key, hasOptions)) {
            AutocompleteManual();
            handled = true;
        }
    }

    if (!handled) {
        switch (c) {
            case kBackspace:
            case kDelete:
                startUndoRun(false);
                DeleteChars(c == kDelete);
                updateDesiredColumn(-1);
                break;
            case kLeft:
                CurrentEventID = 0;
                moveCaretLeft(command);
                break;
            case kRight:
                CurrentEventID = 0;
                moveCaretRight(command);
                break;
            case kUp:
                CurrentEventID = 0;
                moveCaretUp(option, command);
                break;
            case kDown:
                CurrentEventID = 0;
                moveCaretDown(option, command);
                break;
            case kPageUp:
                PageUp();
                break;
            case kPageDown:
                PageDown();
                break;
            case kHome:
                ScrollHome();
                break;
            case kEnd:
                ScrollEnd();
                break;
            default:
                if (c < 32 && c != kReturn && !(c == kTab && !KeepEntireTextIndented() && !IndentVisually())) {
                    // Enter, Escape and the other control codes go back to
                    // the platform.
                    suppression.release();
                    return false;
                }
                startUndoRun(true);
                typeText(key, c);
                updateDesiredColumn(-1);
                break;
        }
    }

    // The common end of every handled key.
    if (MouseOverBlock) CreateMouseOverBlockHighlight(CaretLine());
    suppression.release();
    Redraw(false);
    return true;
}

void CodeEditor::typeText(const std::string& key, char32_t c) {
    if (SelLength() > 0) {
        if (c == kTab) {
            // Tab over a selection shifts its lines (Shift+Tab back), one
            // undo group; a selection ending at a line's start takes that
            // line too.
            const int64_t first = LineNumAtCharPos(SelStart());
            const int64_t last = LineNumAtCharPos(SelStart() + SelLength());
            IndentLines(first, last, !inputSeams().keyboard->ShiftKey());
        } else {
            private_replace(SelStart(), SelLength(), std::string_view(key), true, -1, false, false);
        }
    } else {
        std::string text = key;
        bool closed = false;
        if (AutoCloseBrackets) {
            static constexpr std::string_view kOpen = "([{";
            static constexpr std::string_view kClose = ")]}";
            for (size_t i = 0; i < kOpen.size(); ++i) {
                if (text == std::string_view(&kOpen[i], 1)) {
                    text += kClose[i];
                    closed = true;
                    break;
                }
            }
        }
        Insert(SelStart(), std::string_view(text));
        if (closed) setCaretPos(CaretPos() - 1);
    }

    // Automatic indentation (text indentation only): after Return the new
    // line, and a line that closes a block as its text now reads (the key
    // may have just completed the closing keyword).
    if (AutoIndentNewLines && !IndentVisually()) {
        TextLinePtr line = lines()->getLine(CaretLine());
        if (line && (c == kReturn || lineClosesBlock(CaretLine()))) {
            Variant state;
            if (private_indentline(CaretLine(), false, state)) InvalidateLine(CaretLine());
        }
    }
}

void CodeEditor::DeleteChars(bool forward) {
    const int64_t caret = CaretPos();
    TextLinePtr caretLine = lines()->getLine(CaretLine());

    // A placeholder next to the caret goes whole: it is selected first, and
    // the selection is removed below.
    if (caretLine && caretLine->HasPlaceholders()) {
        if (auto placeholder = caretLine->PlaceholderForOffset(forward ? caret + 1 : caret - 1)) {
            changeSelection(caretLine->Offset() + placeholder->Offset(), placeholder->Length(), false);
        }
    }

    if (SelLength() > 0) {
        private_replace(SelStart(), SelLength(), std::string_view(), true, -1, false, false);
        return;
    }

    const bool option = inputSeams().keyboard->OptionKey();
    int64_t count = 1;
    if (forward) {
        if (caret >= TextLength()) return;
        if (option) count = nextNonAlpha(caret) - caret;
    } else if (option) {
        count = caret - previousNonAlpha(caret);
    }
    // A CR+LF line end goes whole: half of it would leave a lone CR or LF.
    if (count == 1 && caretLine) {
        if (forward && caret == caretLine->Offset() + caretLine->Length() - caretLine->delimiterLength) {
            count = std::max<int64_t>(caretLine->delimiterLength, 1);
        } else if (!forward && caret == caretLine->Offset() && CaretLine() > 0) {
            if (TextLinePtr previous = lines()->getLine(CaretLine() - 1)) {
                count = std::max<int64_t>(previous->delimiterLength, 1);
            }
        }
    }

    // With the whole text kept indented (text indentation), Backspace in a
    // line's leading white space takes that white space and the line break
    // before it; Delete refuses to remove leading white space. The line's
    // start comes from the line index, so CR+LF lines and the first line
    // work too.
    if (KeepEntireTextIndented() && !IndentVisually() && caretLine) {
        const int64_t column = CaretColumn();
        const std::string lineText = GetLine(CaretLine());
        const std::string_view beforeCaret = utf8::substr(lineText, 0, static_cast<size_t>(column));
        if (isBlank(beforeCaret)) {
            if (!forward) {
                int64_t breakLength = 0;
                if (CaretLine() > 0) {
                    if (TextLinePtr previous = lines()->getLine(CaretLine() - 1)) breakLength = previous->delimiterLength;
                }
                count = caret - caretLine->Offset() + breakLength;
                if (count <= 0) return;
            } else {
                const int64_t contentEnd = caretLine->Offset() + caretLine->Length() - caretLine->delimiterLength;
                const std::string_view after = utf8::substr(lineText, static_cast<size_t>(column), 1);
                // The line's own ending is no leading white space.
                if (caret < contentEnd && !after.empty() && isBlank(after)) {
                    platform().beep();
                    return;
                }
            }
        }
    }

    if (forward) {
        private_remove(SelStart(), count, false);
    } else {
        private_remove(SelStart() - count, count, true);
    }
}

}  // namespace vornic::editor

// Automatic indentation: a line's level from the block structure of the
// highlight definition (block starts, block ends, line continuations, each
// under an indentation state carried from line to line), written into the
// text as tabs or kept in the line as a pixel shift; the whole-text and
// ranged passes, the pass over the lines edits marked (run before each
// paint), and Tab / Shift-Tab over a range of lines.
//
// Every multi-line operation is one undo group and holds the lines for its
// whole loop. A read-only control refuses the text changes of such a pass
// with one beep for the whole pass, not one per line.
#include <algorithm>
#include <string>

#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/RepaintSuppression.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/LinesLock.h"
#include "editor/support/EditorGlobals.h"

namespace vornic::editor {

namespace {

// The length of the leading white space of text. White space is the
// Unicode White_Space property (blanks, tabs, no-break spaces ...); the
// line's delimiter is cut off before this is asked.
size_t leadingWhiteSpace(std::u32string_view text) {
    size_t n = 0;
    while (n < text.size() && CaseMapping::isWhiteSpace(text[n])) ++n;
    return n;
}

size_t leadingTabs(std::u32string_view text) {
    size_t n = 0;
    while (n < text.size() && text[n] == U'\t') ++n;
    return n;
}

// Opens the undo group that the changes of an indentation pass join, unless
// one is open already.
void openGroupIfNone(int64_t& currentEventID) {
    if (currentEventID < 1) currentEventID = EditorGlobals::NewUndoEventID();
}

}  // namespace

bool CodeEditor::replaceLeadingText(int64_t offset, int64_t length, std::string_view text) {
    if (ReadOnly() && mIndentPassDepth > 0) {
        // A pass over many lines refuses with one beep, not one per line.
        if (!mIndentPassRefused) {
            mIndentPassRefused = true;
            platform().beep();
        }
        return false;
    }
    openGroupIfNone(CurrentEventID);
    private_replace(offset, length, text, false, CurrentEventID, true, true);
    return true;
}

bool CodeEditor::private_indentline(int64_t line, bool force, Variant& state) {
    auto manager = lines();
    TextLinePtr tl = manager->getLine(line);
    if (!tl) return true;
    const std::shared_ptr<HighlightDefinition> definition = SyntaxDefinition();
    if (!definition) {
        tl->setIndent(0);
        return false;
    }
    const bool wasDirty = tl->isDirty;

    // The line's characters without its delimiter.
    std::u32string text = TextStorage()->getText32(tl->Offset(), tl->Length() - tl->delimiterLength);
    std::u32string trimmed = text.substr(leadingWhiteSpace(text));
    const auto ws = static_cast<int64_t>(text.size() - trimmed.size());
    int64_t keep = ws;
    bool changed = false;

    // Visual indentation keeps leading white space out of the text.
    if (force && ws > 0 && IndentVisually()) {
        if (replaceLeadingText(tl->Offset(), ws, "")) {
            tl = manager->getLine(line);
            if (!tl) return true;
            text = trimmed;
            keep = 0;
        }
        changed = true;
    }

    const std::string* carried = std::get_if<std::string>(&state);
    const std::string stateIn = carried ? *carried : tl->IndentationStateIn();
    tl->UpdateIndentationState(*definition, stateIn, trimmed);
    if (tl->ChangedIndentStateAndReset()) changed = true;
    state = tl->IndentationStateOut();
    // A folded line that no longer reads as a block start (the state
    // carried into it changed) lost the block it folded: its fold opens, as
    // when the highlighter colours such a line; its colours may not change.
    if (tl->folded && !tl->isBlockStart(nullptr)) manager->openFold(line);

    // The level.
    int64_t level = 0;
    if (tl->isBlockEnd(nullptr)) {
        // Back to the level of the line that opened the block.
        int64_t s = manager->previousBlockStartLine(line, false);
        if (s < 0) s = std::max<int64_t>(0, line - 1);
        const TextLinePtr start = manager->getLine(s);
        level = start ? start->indent() : 0;
    } else if (const TextLinePtr p = manager->getLine(line - 1)) {
        const int64_t d = definition->IsLineContinuation(TextStorage()->getText32(p->Offset(), p->Length()));
        TextLinePtr reference = p;
        int64_t added = 0;
        if (d > 0) {
            if (p->isContinuedFromLine < 0) {
                tl->isContinuedFromLine = line - 1;
                added = d;
            } else {
                tl->isContinuedFromLine = p->isContinuedFromLine;
            }
        } else {
            tl->isContinuedFromLine = -1;
            if (p->isContinuedFromLine < 0) {
                added = p->blockIndentation();
            } else {
                reference = manager->getLine(p->isContinuedFromLine);
            }
        }
        const int64_t unit = IndentVisually() ? IndentPixels : 1;
        level = reference ? reference->indent() + added * unit : 0;
    }
    if (level != tl->indent() || tl->NeedsIndentation) {
        tl->setIndent(level);
        changed = true;
    }

    if (IndentVisually()) {
        tl->isDirty = wasDirty;
        return changed;
    }

    // Text indentation: the level as tabs at the start of the line. Without
    // force, leading tabs become exactly the level's tabs and other white
    // space after them stays, so a second call changes nothing; at level 0
    // nothing is written. With force the whole lead becomes the tabs.
    const std::u32string_view lead = std::u32string_view(text).substr(0, static_cast<size_t>(keep));
    const std::string tabs = indentStr(tl->indent());
    std::string start;
    if (force) {
        start = tabs;
    } else if (tl->indent() <= 0) {
        return changed;
    } else {
        start = tabs + utf8::fromUtf32(lead.substr(leadingTabs(lead)));
    }
    if (start == utf8::fromUtf32(lead)) return changed;
    replaceLeadingText(tl->Offset(), ws, start);
    if (const TextLinePtr now = manager->getLine(line)) now->isDirty = wasDirty;
    return true;
}

bool CodeEditor::lineClosesBlock(int64_t line) {
    const TextLinePtr tl = lines()->getLine(line);
    const std::shared_ptr<HighlightDefinition> definition = SyntaxDefinition();
    if (!tl || !definition) return false;
    const std::u32string text = TextStorage()->getText32(tl->Offset(), tl->Length() - tl->delimiterLength);
    const std::u32string_view trimmed = std::u32string_view(text).substr(leadingWhiteSpace(text));
    // The state carried in is left as it is: the change flag it may set is
    // what the re-indentation that follows reports.
    const std::string stateIn = tl->IndentationStateIn();
    tl->UpdateIndentationState(*definition, stateIn, trimmed);
    return tl->isBlockEnd(nullptr);
}

void CodeEditor::ReindentText() { ReindentText(0, lines()->Count() - 1); }

void CodeEditor::ReindentText(int64_t firstLine, int64_t lastLine) {
    LinesLock lock(this);
    const int64_t first = std::max<int64_t>(0, firstLine);
    const int64_t last = std::min(lastLine, lines()->Count() - 1);
    if (first > last) return;
    openGroupIfNone(CurrentEventID);
    IndentPass pass(*this);
    // A host handler that throws mid-way must not leave the control unable
    // to repaint.
    RepaintSuppression suppression(*this);
    bool any = false;
    Variant state;
    for (int64_t i = first; i <= last; ++i) {
        if (private_indentline(i, true, state)) {
            InvalidateLine(i);
            any = true;
        }
        lines()->LineIsIndented(i);
    }
    suppression.release();
    if (any) Highlight();
}

void CodeEditor::updateIndentation() {
    if (!KeepEntireTextIndented()) return;
    LinesLock lock(this);
    IndentPass pass(*this);
    const bool force = !IndentVisually();
    auto manager = lines();
    Variant state;
    for (int64_t i = std::max<int64_t>(0, manager->FirstLineForIndentation()); i < LineCount(); ++i) {
        const bool changed = private_indentline(i, force, state);
        if (!changed && manager->LastLineForIndentation() < i) break;
        if (force) InvalidateLine(i);
    }
    manager->IndentationFinished();
}

void CodeEditor::IndentLines(int64_t firstLine, int64_t lastLine, bool indent) {
    LinesLock lock(this);
    openGroupIfNone(CurrentEventID);
    IndentPass pass(*this);
    RepaintSuppression suppression(*this);
    auto manager = lines();
    bool seen = false;
    for (int64_t i = std::max<int64_t>(0, firstLine); i <= lastLine && i < manager->Count(); ++i) {
        const TextLinePtr tl = manager->getLine(i);
        if (!tl) continue;
        if (indent) {
            replaceLeadingText(tl->Offset(), 0, "\t");
        } else if (tl->Length() > 0 && TextStorage()->charAt32(tl->Offset()) == U'\t') {
            replaceLeadingText(tl->Offset(), 1, "");
        }
        if (const TextLinePtr now = manager->getLine(i)) now->isDirty = true;
        seen = true;
    }
    suppression.release();
    if (seen) Highlight();
}

std::string CodeEditor::indentStr(int64_t n) {
    if (mIndentString.empty()) {
        mIndentString = "\t";
        for (int i = 0; i < 8; ++i) mIndentString += mIndentString;
    }
    if (n <= 0) return {};
    return mIndentString.substr(0, static_cast<size_t>(std::min<int64_t>(n, 256)));
}

}  // namespace vornic::editor

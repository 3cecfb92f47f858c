// Autocompletion and placeholders: the options of the word at the caret,
// asked of the host; the greyed trailing suggestion after the caret at a
// line end; the completion command, which accepts that suggestion or tells
// the host where a list of choices could appear; the insertion of an
// accepted option; and the jump to the next placeholder.
#include <algorithm>

#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
#include "editor/control/InputSeams.h"
#include "editor/highlight/TextPlaceholder.h"
#include "editor/support/EditorGlobals.h"
#include "editor/support/MessageCenter.h"
#include "editor/support/PaTrie.h"

namespace vornic::editor {

namespace {

// The trailing-suggestion marker: one character, the horizontal ellipsis.
constexpr std::string_view kEllipsis = "\u2026";

int64_t characters(std::string_view text) { return static_cast<int64_t>(utf8::toUtf32(text).size()); }

// The last piece of a dotted path: the text after its last ".".
std::string lastPathComponent(const std::string& prefix) {
    const size_t dot = prefix.rfind('.');
    return dot == std::string::npos ? prefix : prefix.substr(dot + 1);
}

}  // namespace

bool CodeEditor::fetchAutocompleteOptions() {
    mCurrentAutocompleteOptions = nullptr;
    const std::optional<TextSegment> word = CurrentWord();
    if (!word || word->Length() <= 0) return false;
    if (CaretPos() == word->Offset()) return false;
    const std::string prefix(CaseMapping::trim(TextStorage()->getText(word->Offset(), word->Length())));
    if (prefix.empty() || prefix == ".") return false;
    if (!Events.AutocompleteOptionsForPrefix) return false;
    mCurrentAutocompleteOptions = Events.AutocompleteOptionsForPrefix(prefix);
    if (!mCurrentAutocompleteOptions) return false;
    if (mCurrentAutocompleteOptions->Options.empty()) {
        mCurrentAutocompleteOptions = nullptr;
        return false;
    }
    mCurrentAutocompleteOptions->Prefix = prefix;
    mCurrentAutocompleteOptions->CurrentPathComponent = lastPathComponent(prefix);
    return true;
}

std::shared_ptr<AutocompleteOptions> CodeEditor::CurrentAutocompleteOptions() { return mCurrentAutocompleteOptions; }

void CodeEditor::AutocompleteEOL() {
    fetchAutocompleteOptions();
    if (!mCurrentAutocompleteOptions) return;
    const AutocompleteOptions& options = *mCurrentAutocompleteOptions;
    const std::string& lcp = options.LongestCommonPrefix;
    const std::string& cpc = options.CurrentPathComponent;
    const std::string& first = options.Options.front();
    if (options.Options.size() >= 2) {
        OptionForTrailingSuggestion = lcp;
        const std::u32string wide = utf8::toUtf32(lcp);
        const int64_t rest = static_cast<int64_t>(wide.size()) - characters(cpc);
        trailingSuggestion =
            rest > 0 ? utf8::fromUtf32(std::u32string_view(wide).substr(wide.size() - static_cast<size_t>(rest))) : "";
        trailingSuggestion += kEllipsis;
    } else {
        // A document that is exactly its only option gets no suggestion.
        // The lengths are compared first, so a long text is not read out on
        // every key.
        if (TextLength() == characters(first) && Text() == first) return;
        OptionForTrailingSuggestion = first;
        const std::u32string wide = utf8::toUtf32(first);
        const auto k = static_cast<size_t>(EditorGlobals::LongestCommonPrefixIndex(first, cpc));
        trailingSuggestion = utf8::fromUtf32(std::u32string_view(wide).substr(std::min(k, wide.size())));
    }
    double x = 0, y = 0;
    XYAtCharPos(CaretPos(), CaretLine(), x, y);
    AutocompleteSuggestionInsertionX = x;
}

void CodeEditor::AutocompleteManual() {
    const std::optional<TextSegment> word = CurrentWord();
    if (!word || word->Length() <= 0) return;
    if (!trailingSuggestion.empty() && trailingSuggestion != kEllipsis) {
        AutocompleteOptionSelected(OptionForTrailingSuggestion);
        return;
    }
    fetchAutocompleteOptions();
    if (!mCurrentAutocompleteOptions || mCurrentAutocompleteOptions->Options.empty()) return;
    double x = 0, y = 0;
    XYAtCharPos(CaretPos(), CaretLine(), x, y);
    double left = 0, top = 0;
    getFieldXY(left, top);
    if (Events.ShouldDisplaySuggestionWindowAtPos) {
        auto sx = static_cast<int64_t>(x + left);
        auto sy = static_cast<int64_t>(y + top);
        Events.ShouldDisplaySuggestionWindowAtPos(sx, sy);
    }
}

int64_t CodeEditor::completionStart() {
    // The characters of the path component before the caret: never more
    // than the component has, and never left of its start in the current
    // word (the word can reach past the caret, the component with it).
    const int64_t caret = CaretPos();
    const int64_t typed =
        mCurrentAutocompleteOptions ? characters(mCurrentAutocompleteOptions->CurrentPathComponent) : 0;
    int64_t start = caret - typed;
    if (const std::optional<TextSegment> word = CurrentWord(); word && word->Length() > 0) {
        const std::u32string text = TextStorage()->getText32(word->Offset(), word->Length());
        const size_t dot = text.rfind(U'.');
        const int64_t componentStart = word->Offset() + (dot == std::u32string::npos ? 0 : static_cast<int64_t>(dot) + 1);
        start = std::max(start, std::min(componentStart, caret));
    }
    return std::clamp<int64_t>(start, 0, caret);
}

void CodeEditor::AutocompleteOptionSelected(std::string_view option) {
    if (!option.empty()) {
        if (SelLength() > 0) {
            setSelText(option);
        } else if (AutocompleteAppliesStandardCase) {
            // The typed characters take the option's own letters and case;
            // the completion joins the undo group of the typing before it.
            const int64_t start = completionStart();
            private_replace(start, CaretPos() - start, option, true, -1, false, false);
        } else {
            const std::string cpc =
                mCurrentAutocompleteOptions ? mCurrentAutocompleteOptions->CurrentPathComponent : std::string();
            const std::u32string wide = utf8::toUtf32(option);
            const auto k = static_cast<size_t>(EditorGlobals::LongestCommonPrefixIndex(option, cpc));
            setSelText(utf8::fromUtf32(std::u32string_view(wide).substr(std::min(k, wide.size()))));
        }
    }
    if (currentSuggestionWindow) {
        MessageCenter::unregisterForMessage(weak_from_this(), Variant(ObjectRef(currentSuggestionWindow)));
        currentSuggestionWindow = nullptr;
    }
    if (AutoIndentNewLines && !IndentVisually()) {
        const int64_t line = CaretLine();
        if (lineClosesBlock(line)) {
            Variant state;
            if (private_indentline(line, false, state)) InvalidateLine(line);
        }
    }
    inputSeams().pointer->requestFocus();
    Redraw(false);
}

void CodeEditor::AutocompleteCancelled(bool refocus) {
    if (refocus) inputSeams().pointer->requestFocus();
}

void CodeEditor::SelectNextPlaceholder() {
    auto manager = lines();
    const int64_t caret = CaretPos();
    const int64_t caretLine = CaretLine();
    const int64_t count = manager->Count();
    std::shared_ptr<TextPlaceholder> found;
    TextLinePtr foundLine;
    auto search = [&](int64_t from, int64_t to, int64_t after) {
        for (int64_t i = std::max<int64_t>(0, from); i <= to && i < count; ++i) {
            const TextLinePtr l = manager->getLine(i);
            if (!l || !l->visible || !l->HasPlaceholders()) continue;
            // On the caret line a placeholder counts when it starts after the
            // caret; on later lines every one counts.
            const int64_t limit = i == caretLine ? after : l->Offset() - 1;
            if (auto p = l->NextPlaceholderFromOffset(limit)) {
                found = std::move(p);
                foundLine = l;
                return true;
            }
        }
        return false;
    };
    if (!search(caretLine, count - 1, caret)) {
        // Around from the start of the text, up to the caret line.
        if (!search(0, caretLine, -1)) return;
    }
    const int64_t target = foundLine->Offset() + found->Offset() + found->Length() / 2;
    changeSelection(target, 0, false);
    Redraw(false);
}

}  // namespace vornic::editor

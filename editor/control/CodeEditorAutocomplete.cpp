// Autocompletion: the options of the word at the caret, asked of the host,
// and the greyed trailing suggestion after the caret at a line end.
#include <algorithm>

#include "base/CaseMapping.h"
#include "base/Utf8.h"
#include "editor/buffer/GapBuffer.h"
#include "editor/control/CodeEditor.h"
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

}  // namespace vornic::editor

// The syntax definition of one language: its top-level highlight contexts
// behind one master pattern, the block and line-continuation markers, the
// symbol patterns, the placeholder context, default colour, letter-case rule
// and name. The matcher, marker tests, symbol scan, reader and writer are
// members too, each in a file of its own (see the comments below).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/highlight/BlockMarkers.h"
#include "editor/highlight/HighlightContext.h"
#include "editor/highlight/Scanner.h"
#include "editor/highlight/SymbolsDefinition.h"

namespace pugi {
class xml_node;
}

namespace vornic::editor {

class HighlightDefinition {
public:
    // An empty definition: its two scanners, empty marker tables and the
    // whitespace context as context 0.
    HighlightDefinition();

    bool CaseSensitive() const { return caseSensitive_; }
    // Sets the letter-case rule of the master scanner only; the symbol
    // scanner and contexts already made keep theirs.
    void setCaseSensitive(bool b);
    Color DefaultColor() const { return defaultColor_; }
    void setDefaultColor(Color c) { defaultColor_ = c; }
    const std::string& Name() const { return name_; }
    void setName(std::string s) { name_ = std::move(s); }

    // Whether the first top-level context of that name is enabled; false
    // when none bears it.
    bool ContextEnabled(std::string_view name) const;
    // Enables or disables the first top-level context of that name.
    void setContextEnabled(std::string_view name, bool value);
    // The enabled top-level contexts other than whitespace contexts.
    std::vector<std::shared_ptr<HighlightContext>> Contexts() const;
    // Every keyword of every context, nested and disabled ones included,
    // sorted byte-wise; duplicates stay.
    std::vector<std::string> Keywords() const;
    bool SupportsCodeBlocks() const;

    // Adds a top-level context (none is ignored): hands it the placeholder
    // context, numbers its group and rebuilds the master pattern.
    void addContext(const std::shared_ptr<HighlightContext>& ctx);
    // Adds a symbol pattern (none is ignored) to the symbol scanner.
    void addSymbol(const std::shared_ptr<SymbolsDefinition>& sym);

    // --- Line matcher (LineMatcher.cpp) ---
    // Cuts text (a line with its delimiter and the CR its caller appends)
    // into segments and placeholders that cover it in order, starting inside
    // openContext when the line above left one open. Returns the top-level
    // context still open at the end of the text, or none. Raises RegexError
    // for a pattern the engine rejects or a runaway match.
    std::shared_ptr<HighlightContext> Highlight(std::u32string_view text, SegmentList& segments,
                                                PlaceholderList& placeholders,
                                                const std::shared_ptr<HighlightContext>& openContext);

    // --- Block markers and line continuation (BlockMarkers.cpp) ---
    // The indent of the first block-start rule of the condition that matches
    // text (0 when none does); newState and rule follow the rule that matched.
    int64_t IsBlockStart(std::u32string_view text, const std::string& condition, std::string& newState,
                         BlockRule& rule);
    // Whether a block-end rule of the condition matches text; rule becomes
    // the block rule of the start that it closes.
    bool IsBlockEnd(std::u32string_view text, const std::string& condition, std::string& newState,
                    BlockRule& rule);
    // The indent of the first line-continuation rule when it matches text.
    int64_t IsLineContinuation(std::u32string_view text);
    // The indent of the first block-start rule of the empty condition.
    int64_t LineContinuationIndent() const;

    // --- Document symbols (SymbolScan.cpp) ---
    // The declarations of one line (its delimiter included), or none.
    std::optional<LineSymbolMap> ScanSymbols(std::u32string_view text);

    // --- Reading (DefinitionReader.cpp) ---
    // Reads a highlight definition document into this definition. Never
    // raises: false when the document is refused or reading stops at a
    // failure, and what was read up to there stays.
    bool LoadFromXml(std::string_view text);
    // The same for a file read whole as UTF-8; false for an empty path or a
    // file that cannot be opened.
    bool LoadFromXmlFile(const std::filesystem::path& file);
    static bool YN2Bool(std::string_view s) { return s == "yes"; }

    // --- Writing (DefinitionWriter.cpp) ---
    // The definition as a highlight definition document.
    std::string ToXML() const;
    // Writes ToXML to the file atomically (temporary file, fsync, rename):
    // false for an empty path or any failure, and then the old file, if any,
    // is left as it was and no temporary file stays.
    bool SaveAsXml(const std::filesystem::path& file) const;
    static std::string bool2YN(bool b) { return b ? "yes" : "no"; }
    // Six hexadecimal digits, upper case, without "#".
    static std::string ColorToText(Color color);

    // Read access for the matcher, the writer and tests.
    const std::vector<std::shared_ptr<HighlightContext>>& subContexts() const { return subContexts_; }
    const std::vector<int64_t>& subExpressionIndex() const { return subExpressionIndex_; }
    int64_t subExpressionCount() const { return subExpressionCount_; }
    const std::vector<std::shared_ptr<SymbolsDefinition>>& Symbols() const { return symbols_; }
    const std::vector<int64_t>& symbolIndex() const { return symbolIndex_; }
    int64_t symbolCount() const { return symbolCount_; }
    const std::string& masterPattern() const { return contextRegex_.pattern(); }
    const std::string& symbolPattern() const { return symbolPattern_; }
    bool masterCaseSensitive() const { return contextRegex_.caseSensitive(); }
    bool symbolCaseSensitive() const { return symbolRegex_.caseSensitive(); }
    const std::shared_ptr<HighlightContext>& PlaceholderContextDef() const { return placeholderContextDef_; }
    const BlockStartTable& blockStartDef() const { return blockStartDef_; }
    const BlockEndTable& blockEndDef() const { return blockEndDef_; }
    const LineContinuationTable& lineContinuationDef() const { return lineContinuationDef_; }

private:
    void refreshSearchString();
    bool loadDocument(std::string_view text);

    BlockEndTable blockEndDef_;
    BlockStartTable blockStartDef_;
    LineContinuationTable lineContinuationDef_;
    Scanner contextRegex_{false, true};
    Scanner symbolRegex_;
    std::shared_ptr<HighlightContext> placeholderContextDef_;
    std::vector<std::shared_ptr<HighlightContext>> subContexts_;
    int64_t subExpressionCount_ = 0;
    std::vector<int64_t> subExpressionIndex_;
    int64_t symbolCount_ = 0;
    std::vector<int64_t> symbolIndex_;
    std::string symbolPattern_;
    std::vector<std::shared_ptr<SymbolsDefinition>> symbols_;
    bool caseSensitive_ = false;
    Color defaultColor_;
    std::string name_;
};

}  // namespace vornic::editor

// One kind of text a highlight definition recognises (a comment, a string, a
// list of keywords): its colours and styles, the patterns that find it, and
// the nested contexts searched for inside the stretch of text it covers.
// Matching a line against a context lives in LineMatcher.cpp, reading and
// writing a context in DefinitionReader.cpp and DefinitionWriter.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/highlight/Scanner.h"
#include "editor/support/Color.h"

namespace pugi {
class xml_node;
}

namespace vornic::editor {

class TextSegment;
class TextPlaceholder;
using SegmentList = std::vector<TextSegment>;
using PlaceholderList = std::vector<std::shared_ptr<TextPlaceholder>>;

class HighlightContext {
public:
    // The name of the whitespace context every definition and every context
    // read from a document carries as its first context.
    static constexpr std::string_view kWhitespaceName = "fieldwhitespace";
    // Its pattern: one blank, one tab, one LF, or a CR with an optional LF.
    static constexpr std::string_view kWhitespacePattern = "([ ]|\\t|\\x0A|(?:\\x0D\\x0A?))";

    // caseSensitive: the letter-case rule of the body scanner;
    // withWhitespace: add the whitespace context as sub-context 0.
    HighlightContext(bool caseSensitive, bool withWhitespace);

    // True only for a definition's placeholder context: its matches become
    // placeholders instead of segments.
    bool isPlaceholder = false;

    const std::string& Name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    Color HighlightColor() const { return foreColor_; }
    void setHighlightColor(Color c) { foreColor_ = c; }
    Color BackgroundColor() const { return backgroundColor_; }
    // Passes the colour on to a whitespace sub-context at position 0, so
    // blanks inside the context share its background.
    void setBackgroundColor(Color c);
    bool HasBackgroundColor() const { return hasBackgroundColor_; }
    bool Bold() const { return bold_; }
    void setBold(bool b) { bold_ = b; }
    bool Italic() const { return italic_; }
    void setItalic(bool b) { italic_ = b; }
    bool Underline() const { return underline_; }
    void setUnderline(bool b) { underline_ = b; }
    bool Enabled() const { return enabled_; }
    void setEnabled(bool b) { enabled_ = b; }
    const std::string& StartRegEx() const { return startRegex_; }
    void setStartRegEx(std::string s) { startRegex_ = std::move(s); }
    const std::string& EntryRegEx() const { return entryRegex_; }
    void setEntryRegEx(std::string s) { entryRegex_ = std::move(s); }
    // The end pattern's text; "" when the context has none. Only its
    // presence and its text are used: the matcher searches it with the
    // scanner that found the start.
    const std::string& EndRegEx() const { return endRegex_; }
    void setEndRegEx(std::string s) {
        endRegex_ = std::move(s);
        endCode_.reset();
    }

    const std::shared_ptr<HighlightContext>& PlaceholderContextDef() const { return placeholderContextDef_; }
    // Takes effect once: adds p as the last sub-context and hands it down
    // the whole tree below (every sub-context other than p itself).
    void setPlaceholderContextDef(const std::shared_ptr<HighlightContext>& p);

    // Appends a word or an alternative pattern; the empty text is ignored.
    void addKeyword(std::string word);
    void addRegEx(std::string pattern);
    const std::vector<std::string>& keywords() const { return keywords_; }
    const std::vector<std::string>& regexes() const { return regexes_; }

    // Appends a sub-context (none is ignored), extends the body pattern by
    // one group around its pattern and numbers that group.
    void addSubContext(const std::shared_ptr<HighlightContext>& sub);

    // The pattern by which the parent finds this context: the start pattern,
    // else the entry pattern, else the keywords as \b(k1|k2)\b, else the
    // regexes as one group, else the sub-contexts' patterns as one group.
    const std::string& ContextSearchPattern();

    // The enabled direct sub-contexts other than whitespace contexts.
    std::vector<std::shared_ptr<HighlightContext>> Contexts() const;
    // Appends this context's keywords, then each sub-context's, depth first.
    void ListKeywords(std::vector<std::string>& out) const;

    const std::vector<std::shared_ptr<HighlightContext>>& subContexts() const { return subContexts_; }
    const std::vector<int64_t>& subExpressionIndex() const { return subExpressionIndex_; }
    int64_t subExpressionCount() const { return subExpressionCount_; }
    const std::string& searchPattern() const { return searchPattern_; }
    bool scannerCaseSensitive() const { return scanner_.caseSensitive(); }

    // Colours one occurrence of this context (LineMatcher.cpp). text is what
    // the searcher searched (the line, or the enclosing span), the match
    // found this occurrence at matchStart with matchLength characters (0
    // when the occurrence continues from the line above), and textOffset is
    // the line offset of text's first character. Returns true when the
    // occurrence is still open at the end of text; the searcher's position
    // then lies just past the occurrence.
    bool Highlight(std::u32string_view text, size_t matchStart, size_t matchLength, size_t textOffset,
                   Scanner& searcher, SegmentList& segments, PlaceholderList& placeholders);

    // How deep contexts may nest in a document: deeper documents are
    // refused, so no walk over the tree can exhaust the stack.
    static constexpr int kMaxNesting = 64;

    // Fills a newly constructed context from a "highlightContext" element
    // at nesting level depth (DefinitionReader.cpp); raises on an element
    // whose text is missing or on nesting past kMaxNesting.
    void LoadFromXmlNode(const pugi::xml_node& node, int depth = 1);
    // Appends this context's "highlightContext" element at depth d
    // (DefinitionWriter.cpp).
    void appendToXMLNode(pugi::xml_node& parent, int64_t depth) const;

private:
    void fixSubExpressionCount(const std::string& pattern);
    const std::string& subContextPattern();

    std::vector<std::string> keywords_;
    Color backgroundColor_;
    bool bold_ = false;
    bool enabled_ = true;
    std::string endRegex_;
    // The end pattern compiled under the options of the searcher that last
    // searched it, so an end search costs no cache lookup.
    std::shared_ptr<const Regex32> endCode_;
    RegexOptions endCodeFor_;
    std::string entryRegex_;
    Color foreColor_;
    bool hasBackgroundColor_ = false;
    bool italic_ = false;
    std::shared_ptr<HighlightContext> placeholderContextDef_;
    Scanner scanner_;
    std::string searchPattern_;
    std::string startRegex_;
    bool underline_ = false;
    std::vector<std::string> regexes_;
    std::vector<std::shared_ptr<HighlightContext>> subContexts_;
    int64_t subExpressionCount_ = 0;
    std::vector<int64_t> subExpressionIndex_;
    std::string contextPattern_;
    std::string name_;
    std::string subContextPattern_;
};

}  // namespace vornic::editor

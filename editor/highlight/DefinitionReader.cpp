// Reading a highlight definition document into a HighlightDefinition: the
// root and its version, block and line-continuation markers, symbols, the
// placeholder context and the tree of contexts. Every failure ends the load
// with false; what was read before it stays in the definition.
#include <pugixml.hpp>

#include <charconv>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>

#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/ValueText.h"

namespace vornic::editor {

namespace {

// A failure of the document: an element whose text is taken has no child
// node, or contexts nest too deep. Caught by LoadFromXml, which turns every
// failure into false.
struct DocumentRefused {};

// The text of an element: the value of its first child node. An element
// without any child node has no text, which refuses the document.
std::string textOf(const pugi::xml_node& node) {
    const pugi::xml_node child = node.first_child();
    if (!child) throw DocumentRefused{};
    return child.value();
}

// A text node of blanks, tabs and line ends only: what the parser keeps
// when it is an element's whole content.
bool isWhiteSpaceText(const pugi::xml_node& node) {
    if (node.type() != pugi::node_pcdata) return false;
    const std::string_view v = node.value();
    return v.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool nameIs(const pugi::xml_node& node, const char* name) {
    return std::string_view(node.name()) == name;
}

std::string_view attr(const pugi::xml_node& node, const char* name) {
    return node.attribute(name).value();
}

// "bold", "italic", "underline": present and not empty sets the flag to
// whether it reads "true"; otherwise the flag stays as it is.
void readStyle(const pugi::xml_node& node, const char* name, bool current, void (HighlightContext::*set)(bool),
               HighlightContext& ctx) {
    const std::string_view v = attr(node, name);
    (ctx.*set)(v.empty() ? current : v == "true");
}

}  // namespace

void HighlightContext::LoadFromXmlNode(const pugi::xml_node& node, int depth) {
    if (depth > kMaxNesting) throw DocumentRefused{};
    setName(std::string(attr(node, "name")));
    setHighlightColor(readColor(attr(node, "highlightColor")));
    if (!attr(node, "backgroundColor").empty()) setBackgroundColor(readColor(attr(node, "backgroundColor")));
    readStyle(node, "bold", Bold(), &HighlightContext::setBold, *this);
    readStyle(node, "italic", Italic(), &HighlightContext::setItalic, *this);
    readStyle(node, "underline", Underline(), &HighlightContext::setUnderline, *this);
    setEnabled(attr(node, "enabled") != "false");
    for (const pugi::xml_node& child : node.children()) {
        if (nameIs(child, "startRegEx")) {
            setStartRegEx(textOf(child));
        } else if (nameIs(child, "endRegEx")) {
            setEndRegEx(textOf(child));
        } else if (nameIs(child, "entryRegEx")) {
            setEntryRegEx(textOf(child));
        } else if (nameIs(child, "keywords") || nameIs(child, "regExes")) {
            const bool words = nameIs(child, "keywords");
            for (const pugi::xml_node& item : child.children()) {
                // The white space of an empty list is no item.
                if (item.type() == pugi::node_comment || isWhiteSpaceText(item)) continue;
                if (words) {
                    addKeyword(textOf(item));
                } else {
                    addRegEx(textOf(item));
                }
            }
        } else if (nameIs(child, "highlightContext")) {
            auto sub = std::make_shared<HighlightContext>(scannerCaseSensitive(), true);
            sub->LoadFromXmlNode(child, depth + 1);
            addSubContext(sub);
        }
    }
}

void SymbolsDefinition::loadFromXmlNode(const pugi::xml_node& node) {
    setType(std::string(attr(node, "type")));
    for (const pugi::xml_node& child : node.children()) {
        if (nameIs(child, "entryRegEx")) setEntryRegex(textOf(child));
    }
}

bool HighlightDefinition::LoadFromXml(std::string_view text) {
    try {
        return loadDocument(text);
    } catch (const DocumentRefused&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool HighlightDefinition::loadDocument(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    pugi::xml_document doc;
    // Comments are nodes (one in front of the root refuses the document);
    // the declaration and a doctype are not; entities other than the
    // predefined ones and character references stay as text. White space
    // between elements is no node, but the white space that is an
    // element's only content is its text: a pattern of one blank or one tab
    // reads as written, and the writer's own output of it reads back. (In
    // an empty keyword or pattern list it is no item.)
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(),
                        pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata_single,
                        pugi::encoding_utf8);
    if (!parsed) return false;
    const pugi::xml_node root = doc.first_child();
    if (!root || root.type() != pugi::node_element || !nameIs(root, "highlightDefinition")) return false;
    if (readNumber(attr(root, "version")) > 1.4) return false;

    BlockRule openStart;
    for (const pugi::xml_node& child : root.children()) {
        if (nameIs(child, "name")) {
            setName(textOf(child));
        } else if (nameIs(child, "blockStartMarker")) {
            if (openStart) return false;
            const pugi::xml_attribute newState = child.attribute("newstate");
            const std::string condition(attr(child, "condition"));
            std::vector<BlockStartRule>* list = blockStartDef_.find(condition);
            if (list == nullptr) {
                blockStartDef_.set(condition, {});
                list = blockStartDef_.find(condition);
            }
            BlockStartRule rule;
            rule.pattern = makeMarkerPattern(textOf(child));
            rule.indent = readNumber(attr(child, "indent"));
            rule.hasNewState = static_cast<bool>(newState);
            rule.newState = newState.value();
            openStart = rule.pattern;
            list->push_back(std::move(rule));
        } else if (nameIs(child, "blockEndMarker")) {
            if (!openStart) return false;
            const pugi::xml_attribute newState = child.attribute("newstate");
            const std::string condition(attr(child, "condition"));
            std::vector<BlockEndRule>* list = blockEndDef_.find(condition);
            if (list == nullptr) {
                blockEndDef_.set(condition, {});
                list = blockEndDef_.find(condition);
            }
            BlockEndRule rule;
            rule.pattern = makeMarkerPattern(textOf(child));
            rule.start = openStart;
            rule.hasNewState = static_cast<bool>(newState);
            rule.newState = newState.value();
            list->push_back(std::move(rule));
            openStart.reset();
        } else if (nameIs(child, "lineContinuationMarker")) {
            LineContinuationRule rule;
            rule.pattern = makeMarkerPattern(textOf(child));
            rule.indent = readNumber(attr(child, "indent"));
            lineContinuationDef_.push_back(std::move(rule));
        } else if (nameIs(child, "symbols")) {
            for (const pugi::xml_node& item : child.children()) {
                if (!nameIs(item, "symbol")) continue;
                auto sym = std::make_shared<SymbolsDefinition>();
                sym->loadFromXmlNode(item);
                addSymbol(sym);
            }
        } else if (nameIs(child, "placeholders")) {
            auto p = std::make_shared<HighlightContext>(false, false);
            placeholderContextDef_ = p;
            p->setEntryRegEx(textOf(child));
            p->isPlaceholder = true;
            p->setName("Placeholders");
            if (!attr(child, "highlightColor").empty()) p->setHighlightColor(readColor(attr(child, "highlightColor")));
            if (!attr(child, "backgroundColor").empty()) {
                p->setBackgroundColor(readColor(attr(child, "backgroundColor")));
            }
            readStyle(child, "bold", p->Bold(), &HighlightContext::setBold, *p);
            readStyle(child, "italic", p->Italic(), &HighlightContext::setItalic, *p);
            readStyle(child, "underline", p->Underline(), &HighlightContext::setUnderline, *p);
            p->setEnabled(attr(child, "enabled") != "false");
            addContext(p);
        } else if (nameIs(child, "contexts")) {
            setDefaultColor(readColor(attr(child, "defaultColor")));
            setCaseSensitive(YN2Bool(attr(child, "caseSensitive")));
            for (const pugi::xml_node& item : child.children()) {
                // Only elements are contexts: a comment, or the white space
                // of an empty "contexts" element, would otherwise become a
                // nameless context that takes a group of the master pattern
                // and shows in the definition's list of contexts.
                if (item.type() != pugi::node_element) continue;
                auto ctx = std::make_shared<HighlightContext>(CaseSensitive(), true);
                ctx->LoadFromXmlNode(item);
                addContext(ctx);
            }
        }
    }
    return true;
}

bool HighlightDefinition::LoadFromXmlFile(const std::filesystem::path& file) {
    if (file.empty()) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    return LoadFromXml(text);
}

}  // namespace vornic::editor

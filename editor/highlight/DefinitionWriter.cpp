// Writing a HighlightDefinition back as its highlight definition document:
// every element on a line of its own, one tab per level below the root, and
// saving it to a file atomically.
#include <pugixml.hpp>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "base/AtomicFile.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/highlight/ValueText.h"

namespace vornic::editor {

namespace {

// Puts a line end and depth tabs in front of node, and with closing also
// after its last child, so its end tag starts a line at the same depth.
void IndentNode(pugi::xml_node& node, int64_t depth, bool closing) {
    std::string w = "\n";
    w.append(static_cast<size_t>(depth > 0 ? depth : 0), '\t');
    node.parent().insert_child_before(pugi::node_pcdata, node).set_value(w.c_str());
    if (closing) node.append_child(pugi::node_pcdata).set_value(w.c_str());
}

pugi::xml_node appendTextElement(pugi::xml_node& parent, const char* name, const std::string& text,
                                 int64_t depth) {
    pugi::xml_node e = parent.append_child(name);
    e.append_child(pugi::node_pcdata).set_value(text.c_str());
    IndentNode(e, depth, false);
    return e;
}

// A parser turns every CR and CR LF of a text into LF, so a CR that a text
// holds (a pattern "[&#13;&#10;]" once read) must be written as a character
// reference to come back. The serialiser escapes CRs in attribute values
// but not in element text, and the indentation uses LF only, so every CR
// left in its output belongs to an element's text.
std::string withCarriageReturnsAsReferences(const std::string& xml) {
    if (xml.find('\r') == std::string::npos) return xml;
    std::string out;
    out.reserve(xml.size() + 16);
    for (char c : xml) {
        if (c == '\r') {
            out += "&#13;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string colorText(Color c) { return std::string("#").append(HighlightDefinition::ColorToText(c)); }

bool writtenAsContext(const HighlightContext& ctx) {
    return ctx.Name() != HighlightContext::kWhitespaceName && !ctx.isPlaceholder;
}

// The style attributes shared by contexts and the placeholders element.
void appendStyle(pugi::xml_node& e, const HighlightContext& ctx) {
    if (ctx.HasBackgroundColor()) e.append_attribute("backgroundColor") = colorText(ctx.BackgroundColor()).c_str();
    if (ctx.Bold()) e.append_attribute("bold") = "true";
    if (ctx.Italic()) e.append_attribute("italic") = "true";
    if (ctx.Underline()) e.append_attribute("underline") = "true";
    if (!ctx.Enabled()) e.append_attribute("enabled") = "false";
}

void appendList(pugi::xml_node& parent, const char* name, const std::vector<std::string>& items, int64_t depth) {
    if (items.empty()) return;
    pugi::xml_node list = parent.append_child(name);
    for (const std::string& item : items) appendTextElement(list, "string", item, depth + 1);
    IndentNode(list, depth, true);
}

}  // namespace

std::string HighlightDefinition::ColorToText(Color color) {
    uint32_t value = color.rgb;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(6, '0');
    for (int i = 5; i >= 0; --i) {
        out[static_cast<size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

void HighlightContext::appendToXMLNode(pugi::xml_node& parent, int64_t depth) const {
    pugi::xml_node e = parent.append_child("highlightContext");
    e.append_attribute("name") = Name().c_str();
    e.append_attribute("highlightColor") = colorText(HighlightColor()).c_str();
    appendStyle(e, *this);
    if (!StartRegEx().empty()) appendTextElement(e, "startRegEx", StartRegEx(), depth + 1);
    if (!EndRegEx().empty()) appendTextElement(e, "endRegEx", EndRegEx(), depth + 1);
    if (!EntryRegEx().empty()) appendTextElement(e, "entryRegEx", EntryRegEx(), depth + 1);
    appendList(e, "keywords", keywords_, depth + 1);
    appendList(e, "regExes", regexes_, depth + 1);
    for (const auto& sub : subContexts_) {
        if (writtenAsContext(*sub)) sub->appendToXMLNode(e, depth + 1);
    }
    IndentNode(e, depth, true);
}

void SymbolsDefinition::appendToXMLNode(pugi::xml_node& parent, int64_t depth) const {
    pugi::xml_node e = parent.append_child("symbol");
    e.append_attribute("type") = Type().c_str();
    if (!EntryRegex().empty()) appendTextElement(e, "entryRegEx", EntryRegex(), depth + 1);
    IndentNode(e, depth, true);
}

std::string HighlightDefinition::ToXML() const {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("highlightDefinition");
    root.append_attribute("version") = "1.4";
    appendTextElement(root, "name", Name(), 1);

    // Block markers in pairs, as the reader takes them: each start rule
    // (conditions in the order first met) followed by the end rule that
    // closes it; a start rule that no end rule closes comes last.
    std::unordered_map<const Scanner*, std::pair<const std::string*, const BlockEndRule*>> endOf;
    for (const auto& [condition, rules] : blockEndDef_) {
        for (const BlockEndRule& rule : rules) endOf.emplace(rule.start.get(), std::pair{&condition, &rule});
    }
    auto appendStart = [&](const std::string& condition, const BlockStartRule& rule) {
        pugi::xml_node e = appendTextElement(root, "blockStartMarker", rule.pattern->pattern(), 1);
        if (!condition.empty()) e.append_attribute("condition") = condition.c_str();
        e.append_attribute("indent") = writeWholeNumber(rule.indent).c_str();
        if (rule.hasNewState) e.append_attribute("newstate") = rule.newState.c_str();
    };
    std::vector<std::pair<const std::string*, const BlockStartRule*>> unclosed;
    for (const auto& [condition, rules] : blockStartDef_) {
        for (const BlockStartRule& rule : rules) {
            const auto end = endOf.find(rule.pattern.get());
            if (end == endOf.end()) {
                unclosed.emplace_back(&condition, &rule);
                continue;
            }
            appendStart(condition, rule);
            const auto& [endCondition, endRule] = end->second;
            pugi::xml_node e = appendTextElement(root, "blockEndMarker", endRule->pattern->pattern(), 1);
            if (!endCondition->empty()) e.append_attribute("condition") = endCondition->c_str();
            if (endRule->hasNewState) e.append_attribute("newstate") = endRule->newState.c_str();
        }
    }
    for (const auto& [condition, rule] : unclosed) appendStart(*condition, *rule);

    for (const LineContinuationRule& rule : lineContinuationDef_) {
        pugi::xml_node e = appendTextElement(root, "lineContinuationMarker", rule.pattern->pattern(), 1);
        e.append_attribute("indent") = writeWholeNumber(rule.indent).c_str();
    }

    pugi::xml_node symbols = root.append_child("symbols");
    for (const auto& sym : symbols_) sym->appendToXMLNode(symbols, 2);
    IndentNode(symbols, 1, true);

    if (placeholderContextDef_) {
        const HighlightContext& p = *placeholderContextDef_;
        pugi::xml_node e = root.append_child("placeholders");
        e.append_attribute("highlightColor") = colorText(p.HighlightColor()).c_str();
        appendStyle(e, p);
        e.append_child(pugi::node_pcdata).set_value(p.EntryRegEx().c_str());
        IndentNode(e, 1, false);
    }

    pugi::xml_node contexts = root.append_child("contexts");
    contexts.append_attribute("defaultColor") = colorText(DefaultColor()).c_str();
    contexts.append_attribute("caseSensitive") = bool2YN(CaseSensitive()).c_str();
    for (const auto& ctx : subContexts_) {
        if (writtenAsContext(*ctx)) ctx->appendToXMLNode(contexts, 2);
    }
    IndentNode(contexts, 1, true);
    IndentNode(root, 0, true);

    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return withCarriageReturnsAsReferences(out.str());
}

// The whole text is built first, then replaces the file in one step
// (base/AtomicFile), so a failure at any step leaves the old file as it was
// and no partial file behind; a link stays a link.
bool HighlightDefinition::SaveAsXml(const std::filesystem::path& file) const {
    if (file.empty()) return false;
    std::string text;
    try {
        text = ToXML();
    } catch (const std::exception&) {
        return false;
    }
    try {
        WriteFileAtomically(file.string(), text);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace vornic::editor

// Declarations a highlight definition finds for navigation: a
// SymbolsDefinition is one kind (its type word and the pattern that matches
// one declaration), a DocumentSymbol one declaration found in a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/OrderedMap.h"

namespace pugi {
class xml_node;
}

namespace vornic::editor {

class SymbolsDefinition {
public:
    const std::string& EntryRegex() const { return regex_; }
    void setEntryRegex(std::string s) { regex_ = std::move(s); }
    const std::string& Type() const { return type_; }
    void setType(std::string s) { type_ = std::move(s); }

    // Appends a "symbol" element at depth d (DefinitionWriter.cpp).
    void appendToXMLNode(pugi::xml_node& parent, int64_t depth) const;
    // Fills this definition from a "symbol" element (DefinitionReader.cpp);
    // raises on an "entryRegEx" without text.
    void loadFromXmlNode(const pugi::xml_node& node);

private:
    std::string regex_;
    std::string type_;
};

struct DocumentSymbol {
    std::string Name;    // the matched text, trimmed of white space
    int64_t Offset = 0;  // character offset of the match in its line
    std::string Type;    // the Type of the symbol definition that matched
    bool operator==(const DocumentSymbol&) const = default;
};

// A line's declarations by name; a later declaration of the same name
// replaces an earlier one in its place.
using LineSymbolMap = OrderedMap<DocumentSymbol>;

}  // namespace vornic::editor

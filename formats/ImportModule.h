// The three flatteners of the import command: they turn JSON, XML and
// wikitext content into dictionaries that Import lays out as rows. Each
// walks its input with an explicit stack, so a document nested a hundred
// thousand levels deep gives a result (or a reader's error), never a stack
// overflow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "expression/NameSource.h"
#include "formats/JsonDocument.h"

namespace vornic::ImportModule {

// A deep and wide document repeats its long paths in every entry, so a
// small file could ask for paths of many gigabytes. The flatteners stop
// with XPError (errnum::kTooLarge) once their keys pass this many bytes.
inline constexpr size_t kMaxPathBytes = 400'000'000;

// Path to scalar text for every string, number, true, false and null under
// node: member names and 1-based array positions joined by ":", each path
// starting with path and ":" when path is not empty. Numbers keep their
// written text; true, false and null give those words. Empty objects and
// arrays give no entry; a path met twice keeps its first place and its
// last value. (FlatJSONWalk.h gives the walk itself.)
TextDict ImportFlatJSON(const JsonValue& node, std::string_view path, size_t maxPathBytes = kMaxPathBytes);

// The XML document model as the import reads it: comments and processing
// instructions are kept (they take positions among their siblings), and
// a text node of white space only is kept where it is an element's only
// child, so a pretty-printed file numbers its elements as the same file
// written on one line. No DTD is read and no entity beyond XML's own and
// character references is expanded. Raises DocumentError for a text that
// is not a well-formed document with one root element.
pugi::xml_document ParseXML(std::string_view content);

// Path to text for every attribute and text node under node: element names,
// 1-based child positions (only where an element has more than one child)
// and "0:" before an attribute's name, joined by ":". A text node's value
// has each run of white space made one blank and its ends trimmed; an
// attribute's value is taken as the reader gives it. CDATA sections,
// comments and processing instructions give nothing but count as children.
// The document node hands its root element the empty path: the comments
// or processing instructions beside the root never number it.
TextDict ImportFlatXML(const pugi::xml_node& node, std::string_view path, size_t maxPathBytes = kMaxPathBytes);

// The wiki fields [[key::value::value...]] of a page laid out as rows: one
// dictionary per value position, each holding every key in order of first
// appearance, a key with fewer values repeating its last one. No field
// gives no row. A field with nothing after "::" has one empty value. Raises
// XPError (errnum::kTooLarge) when the rows would hold more than
// kMaxWikiCells values.
std::vector<TextDict> ImportWikiFields(std::string_view text);

inline constexpr size_t kMaxWikiCells = 10'000'000;

// The content read and flattened from its root with the empty path: what
// Import needs for a ".json" and an ".xml" file. Reader errors are
// DocumentError.
TextDict FlattenJSONContent(std::string_view content);
TextDict FlattenXMLContent(std::string_view content);

}  // namespace vornic::ImportModule

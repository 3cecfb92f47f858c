// Flattening an XML document into path/text pairs for the import command,
// and the reading of the document itself. The walk keeps its own stack and
// fills one insertion-ordered result in document order (see ImportFlatJSON
// for why that equals copying each level's entries up into its parent).
#include <charconv>

#include "DocumentError.h"
#include "ImportModule.h"
#include "base/CaseMapping.h"
#include "base/RunControl.h"
#include "expression/Errors.h"

namespace vornic::ImportModule {

namespace {

// The reader's options: its defaults (CDATA, character and predefined
// entities, line ends, attribute white space as XML wants it) plus the
// comments and processing instructions, which take positions among their
// siblings, and white space text where it is an element's only content.
// The fragment option keeps text that stands beside the root element in
// the tree, where ParseXML refuses it; without it the reader would drop
// such text without a word. Nothing here reads a DTD or reaches outside
// the text.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_ws_pcdata_single | pugi::parse_fragment;

// Every run of the white space of "\s" (blank, tab, LF, VT, FF, CR) made
// one blank, then the ends trimmed.
std::string normalisedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    for (char c : text) {
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        if (space) {
            if (!inRun) out += ' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return std::string(CaseMapping::trim(out));
}

void appendPosition(std::string& key, size_t position) {
    char digits[24];
    key += ':';
    key.append(digits, std::to_chars(digits, digits + sizeof digits, position).ptr);
}

}  // namespace

pugi::xml_document ParseXML(std::string_view content) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(content.data(), content.size(), kParseOptions, pugi::encoding_utf8);
    if (!parsed) {
        throw DocumentError(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset));
    }
    // Read as a fragment; a document has exactly one root element and no
    // text or CDATA beside it (white space there is not kept).
    int roots = 0;
    for (pugi::xml_node child : doc.children()) {
        switch (child.type()) {
            case pugi::node_element: ++roots; break;
            case pugi::node_comment:
            case pugi::node_pi:
            case pugi::node_declaration:
            case pugi::node_doctype: break;
            default: throw DocumentError("Text outside the root element");
        }
    }
    if (roots != 1) throw DocumentError(roots == 0 ? "No document element found" : "More than one root element");
    return doc;
}

TextDict ImportFlatXML(const pugi::xml_node& node, std::string_view path, size_t maxPathBytes) {
    TextDict result;
    std::string key;
    size_t pathBytes = 0;
    auto record = [&](std::string value) {
        pathBytes += key.size();
        if (pathBytes > maxPathBytes) throw XPError("Import paths too long", errnum::kTooLarge);
        result.set(key, std::move(value));
    };
    struct Frame {
        pugi::xml_node node;
        size_t keyLength;       // the node's own key in key
        pugi::xml_node next;    // its next child to visit
        size_t position = 0;    // that child's 1-based position
        bool numbered = false;  // whether the children get positions
    };
    std::vector<Frame> stack;

    // Visits one node whose path is key: records a leaf, or opens a frame
    // for an element or a document once its attributes are recorded.
    auto visit = [&](pugi::xml_node n) {
        switch (n.type()) {
            case pugi::node_pcdata:
                record(normalisedText(n.value()));
                return;
            case pugi::node_document:
                key.clear();
                break;
            case pugi::node_element:
                if (!key.empty()) key += ':';
                key += n.name();
                break;
            default:
                return;  // CDATA, comments, instructions: no entry, no descent
        }
        const size_t keyLength = key.size();
        for (pugi::xml_attribute a : n.attributes()) {
            key.resize(keyLength);
            key += key.empty() ? "0:" : ":0:";
            key += a.name();
            record(a.value());
            yieldPoint();
        }
        key.resize(keyLength);
        const pugi::xml_node first = n.first_child();
        const bool numbered = n.type() == pugi::node_element && first && first.next_sibling();
        stack.push_back({n, keyLength, first, 0, numbered});
    };

    key = path;
    visit(node);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (!frame.next) {
            stack.pop_back();
            continue;
        }
        const pugi::xml_node child = frame.next;
        frame.next = child.next_sibling();
        ++frame.position;
        key.resize(frame.keyLength);
        if (frame.numbered) appendPosition(key, frame.position);
        visit(child);  // may push: frame is not used after this
        yieldPoint();
    }
    return result;
}

TextDict FlattenXMLContent(std::string_view content) {
    const pugi::xml_document doc = ParseXML(content);
    return ImportFlatXML(doc, "");
}

}  // namespace vornic::ImportModule

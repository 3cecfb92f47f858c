// The marker rules of a highlight definition: block starts and the block
// ends that close them, each under a condition (an indentation state), and
// line-continuation markers. A block rule is the pattern object of a
// block-start rule; a block end hands out the very object of the start it
// closes, so lines pair a start with its end by identity, never by text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/OrderedMap.h"
#include "editor/highlight/Scanner.h"

namespace vornic::editor {

// The identity of one block-start rule, shared by the lines that refer to it.
using BlockRule = std::shared_ptr<Scanner>;

struct BlockStartRule {
    BlockRule pattern;
    double indent = 0;
    bool hasNewState = false;
    std::string newState;
};

struct BlockEndRule {
    BlockRule pattern;
    BlockRule start;  // the pattern object of the block-start rule it closes
    bool hasNewState = false;
    std::string newState;
};

struct LineContinuationRule {
    BlockRule pattern;
    double indent = 0;
};

// Condition (indentation state; "" for markers without one) to its rules,
// conditions in the order first met, rules in document order.
using BlockStartTable = OrderedMap<std::vector<BlockStartRule>>;
using BlockEndTable = OrderedMap<std::vector<BlockEndRule>>;
// Keyed by pattern object, so an insertion-ordered list of distinct rules.
using LineContinuationTable = std::vector<LineContinuationRule>;

// A marker pattern object: the engine's default options (letter case
// ignored, "." stopping at line ends), whatever the definition says.
inline BlockRule makeMarkerPattern(const std::string& text) {
    auto p = std::make_shared<Scanner>();
    p->setPattern(text);
    return p;
}

}  // namespace vornic::editor

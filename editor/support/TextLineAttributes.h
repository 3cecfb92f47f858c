// TextLineAttributes: what an editor line carries beside its text, its
// gutter icon. Split off from the line so that an undo record can keep a
// removed line's attributes and give the very same object back.
#pragma once

#include <memory>
#include <vector>

namespace vornic::editor {

// A picture, opaque to the model: the model only holds and compares icons;
// the Qt layer makes them (subclassing this) and draws them.
class Picture {
public:
    virtual ~Picture() = default;
};

// A gutter icon, or none (null). Shared: lines, undo records and the host
// refer to the same picture.
using IconHandle = std::shared_ptr<const Picture>;

// Shared by identity (lines and undo records hold the same object), so it
// always lives in a shared_ptr; see TextLineAttributesList.
struct TextLineAttributes {
    IconHandle Icon;  // none by default; assigning none removes the icon
};

using TextLineAttributesPtr = std::shared_ptr<TextLineAttributes>;
// The attribute objects of a run of lines, in line order.
using TextLineAttributesList = std::vector<TextLineAttributesPtr>;

}  // namespace vornic::editor

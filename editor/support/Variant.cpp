// The text form of a Variant, for inspection.
#include "editor/support/Variant.h"

#include <cstdio>

namespace vornic::editor {

// Each alternative has its own exact overload, so a Boolean true gives "True" and not "1". The
// form doesn't tell kinds apart: integer 1 and text "1" both give "1".
std::string variantText(const Variant& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const ObjectRef& o) const {
            // A null reference is not the empty variant, so it gets a visible mark.
            if (!o) return "<none>";
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "<object %p>", o.get());
            return buffer;
        }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace vornic::editor

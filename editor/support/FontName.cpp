// The table of interned font names: a handful of entries for the life of
// the process, never freed, so a FontName is one pointer.
#include "editor/support/FontName.h"

#include <mutex>
#include <unordered_set>

namespace vornic::editor {

namespace {

const std::string* intern(std::string_view name) {
    static std::mutex lock;
    static std::unordered_set<std::string> table;
    std::lock_guard guard(lock);
    return &*table.emplace(name).first;  // node-based: entries never move
}

}  // namespace

FontName::FontName() : FontName(std::string_view()) {}

FontName::FontName(std::string_view name) : mName(intern(name)) {}

}  // namespace vornic::editor

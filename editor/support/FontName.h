// FontName: an interned font name. Every segment of every line records the
// font its width was measured in; one pointer into a table of names, shared
// by all, instead of a string per segment, and compared by identity.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace vornic::editor {

class FontName {
public:
    // The empty name.
    FontName();
    // Interns name (a table lookup; copying and comparing are then free).
    FontName(std::string_view name);  // NOLINT: implicit on purpose
    FontName(const std::string& name) : FontName(std::string_view(name)) {}  // NOLINT
    FontName(const char* name) : FontName(std::string_view(name)) {}  // NOLINT

    const std::string& str() const { return *mName; }

    // Interned names are equal exactly when they are the same entry.
    friend bool operator==(const FontName& a, const FontName& b) { return a.mName == b.mName; }
    friend bool operator==(const FontName& a, std::string_view b) { return *a.mName == b; }
    friend bool operator==(const FontName& a, const char* b) { return *a.mName == b; }
    friend std::ostream& operator<<(std::ostream& out, const FontName& f) { return out << *f.mName; }

private:
    const std::string* mName;
};

}  // namespace vornic::editor

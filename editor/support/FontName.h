// FontName: an interned font name. Every segment of every line records the
// font its width was measured in; a 32-bit index into one table of names,
// shared by all, instead of a string per segment, and compared by identity.
// The line's tab text is interned the same way (InternedText is the type;
// FontName names its use for fonts).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace vornic::editor {

class InternedText {
public:
    // The empty text.
    InternedText() = default;
    // Interns text (a table lookup; copying and comparing are then free).
    // The table holds a few thousand distinct texts for the life of the
    // process; one more raises std::length_error.
    InternedText(std::string_view text);  // NOLINT: implicit on purpose
    InternedText(const std::string& text) : InternedText(std::string_view(text)) {}  // NOLINT
    InternedText(const char* text) : InternedText(std::string_view(text)) {}  // NOLINT

    const std::string& str() const;
    operator const std::string&() const { return str(); }  // NOLINT: reads as the text it stands for

    // Interned texts are equal exactly when they are the same entry.
    friend bool operator==(InternedText a, InternedText b) { return a.mIndex == b.mIndex; }
    friend bool operator==(InternedText a, std::string_view b) { return a.str() == b; }
    friend bool operator==(InternedText a, const char* b) { return a.str() == b; }
    friend bool operator==(InternedText a, const std::string& b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, InternedText t) { return out << t.str(); }

private:
    uint32_t mIndex = 0;  // entry 0 is the empty text
};

using FontName = InternedText;

}  // namespace vornic::editor

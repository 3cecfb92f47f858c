// TextSegment: one styled run of characters inside one editor line (a word,
// a blank, a tab, the line delimiter or a placeholder), with the colours and
// styles it is drawn in and the pixel width it was last measured at.
//
// A plain value of 24 bytes: a long text keeps about a million of them. No
// virtual functions and no length-changed event (nothing handles it for a
// segment); offsets and lengths are 32-bit, as a segment lies inside one
// line, and a value past that range is refused (std::length_error) rather
// than cut.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "editor/support/Color.h"
#include "editor/support/DataRange.h"
#include "editor/support/FontName.h"

namespace vornic::editor {

class TextSegment {
public:
    // What a segment covers (the values of Type).
    enum Kind : int64_t { kText = 0, kSpace = 1, kTab = 2, kLineEnd = 3, kPlaceholder = 4 };

    // The largest offset or length a segment holds, and so the longest line
    // that can be segmented.
    static constexpr int64_t kMaxLength = INT32_MAX;

    // An empty text segment: all zeros, no styles, not measured.
    TextSegment() : TextSegment(0, 0, kText, Color(), Color(), false, false, false) {}
    // Offset is relative to the first character of the line. A background
    // of 0 (black) means none.
    TextSegment(int64_t offset, int64_t length, int64_t type, Color textColor, Color backgroundColor, bool bold,
                bool italic, bool underline)
        : BackgroundColor(backgroundColor),
          TextColor(textColor),
          mOffset(narrow(offset)),
          mLength(narrow(length)),
          Type(static_cast<int8_t>(type)),
          Bold(bold),
          HasBackgroundColor(backgroundColor.rgb != 0),
          Italic(italic),
          Underline(underline) {}

    int64_t Offset() const { return mOffset; }
    void setOffset(int64_t offset) { mOffset = narrow(offset); }
    int64_t Length() const { return mLength; }
    void setLength(int64_t length) { mLength = narrow(length); }
    int64_t EndOffset() const { return int64_t{mOffset} + mLength; }

    // Offset() <= position < EndOffset().
    bool InRange(int64_t position) const { return mOffset <= position && position < EndOffset(); }
    // The ranges share at least one position (symmetric).
    template <class Range>
    bool OverlapsRange(const Range& other) const {
        return Offset() < other.EndOffset() && other.Offset() < EndOffset();
    }
    // The ranges share a position or meet end to start (symmetric).
    template <class Range>
    bool OverlapsOrTouchesRange(const Range& other) const {
        return Offset() <= other.EndOffset() && other.Offset() <= EndOffset();
    }
    // "[offset,end[", as a DataRange writes it.
    std::string DebugDescription() const { return DataRange(Offset(), Length()).DebugDescription(); }
    // The segment's range as a plain range.
    DataRange Range() const { return DataRange(Offset(), Length()); }

    // A new, independent segment equal to this one, a measured width
    // included. (A placeholder has its own, which yields a placeholder.)
    std::unique_ptr<TextSegment> Clone() const { return std::make_unique<TextSegment>(*this); }

    // Cuts after length characters (0 <= length <= Length, unchecked): this
    // segment keeps the first part, the returned clone the rest. Both
    // widths are reset.
    std::unique_ptr<TextSegment> SplitAtLength(int64_t length) {
        std::unique_ptr<TextSegment> rest = Clone();
        splitInto(*rest, length);
        return rest;
    }

    // Whether Width was measured in font at size (the whole-number size key).
    bool MeasuredWith(const FontName& font, int64_t size) const {
        return mMeasuredWith != kUnmatched && mMeasuredWith == measureKey(font, size, false);
    }
    // Records font and size as those of Width.
    void setMeasuredWith(const FontName& font, int64_t size) { mMeasuredWith = measureKey(font, size, true); }
    // The font and size of the cached width; "" and 0 before measuring.
    FontName lastFont() const;
    int64_t lastSize() const;

    Color BackgroundColor;
    Color TextColor;

private:
    int32_t mOffset = 0;
    int32_t mLength = 0;

public:
    float Width = -1;  // cached pixel width; -1: not measured

private:
    // The font and size of the cached width, as an index into one table of
    // the pairs met (a handful in a session); 0 is "" and 0.
    uint16_t mMeasuredWith = 0;

public:
    int8_t Type = kText;
    bool Bold : 1 = false;
    bool HasBackgroundColor : 1 = false;
    bool Italic : 1 = false;
    bool Underline : 1 = false;

protected:
    // The key of a pair when the table is full: it matches nothing, so such
    // a width is always measured again.
    static constexpr uint16_t kUnmatched = UINT16_MAX;
    // The pair's key; a pair not met before is added when add is set, else
    // kUnmatched.
    static uint16_t measureKey(const FontName& font, int64_t size, bool add);

    // The second half of SplitAtLength, with rest a copy of this segment.
    void splitInto(TextSegment& rest, int64_t length) {
        rest.setOffset(rest.Offset() + length);
        rest.setLength(Length() - length);
        rest.Width = -1;
        setLength(length);
        Width = -1;
    }

    static int32_t narrow(int64_t value) {
        if (value < INT32_MIN || value > INT32_MAX) throw std::length_error("a text segment holds at most 2^31 - 1 characters");
        return static_cast<int32_t>(value);
    }
};

static_assert(sizeof(TextSegment) == 24, "a segment is kept by the million");

}  // namespace vornic::editor

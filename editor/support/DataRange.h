// DataRange: the editor's range value, a start and a length over character
// positions or line indexes (the user of a range decides which). The base of
// every range-like editor object: lines, segments, placeholders, highlighted
// character ranges; plain ranges serve as line ranges.
#pragma once

#include <cstdint>
#include <string>

namespace vornic::editor {

// Half-open: a range covers Offset() up to but not including EndOffset();
// a length of 0 covers nothing. Nothing is validated: a negative offset or
// length is kept as given and every test below is defined for it.
class DataRange {
public:
    DataRange() = default;
    // Stores both values directly; raises no LengthChanged.
    DataRange(int64_t offset, int64_t length) : mLength(length), moffset(offset) {}
    virtual ~DataRange() = default;

    DataRange(const DataRange&) = default;
    DataRange& operator=(const DataRange&) = default;

    int64_t Offset() const { return moffset; }
    // Never raises LengthChanged.
    void setOffset(int64_t offset) { moffset = offset; }

    int64_t Length() const { return mLength; }
    // A different value is stored, then LengthChanged runs (so a handler
    // sees the new length); the same value changes nothing.
    void setLength(int64_t length) {
        if (length == mLength) return;
        mLength = length;
        LengthChanged();
    }

    // Offset() + Length(), the first position after the range. The sum
    // saturates at the ends of the 64-bit range instead of overflowing.
    int64_t EndOffset() const { return endOf(moffset, mLength); }

    // "[offset,end[", e.g. "[3,8[" or "[-2,1[".
    std::string DebugDescription() const;

    // Offset() <= position < EndOffset(). Virtual: a placeholder has its own.
    virtual bool InRange(int64_t position) const {
        return moffset <= position && position < EndOffset();
    }

    // The ranges share at least one position (symmetric).
    bool OverlapsRange(const DataRange& other) const {
        return Offset() < other.EndOffset() && other.Offset() < EndOffset();
    }

    // The ranges share a position or meet end to start (symmetric).
    bool OverlapsOrTouchesRange(const DataRange& other) const {
        return Offset() <= other.EndOffset() && other.Offset() <= EndOffset();
    }

    // offset + length without overflow.
    static int64_t endOf(int64_t offset, int64_t length) {
        int64_t end;
        if (!__builtin_add_overflow(offset, length, &end)) return end;
        return length > 0 ? INT64_MAX : INT64_MIN;
    }

protected:
    // Runs after setLength stored a new value. The editor line marks itself
    // modified here; a plain range does nothing.
    virtual void LengthChanged() {}

private:
    int64_t mLength = 0;
    int64_t moffset = 0;
};

// Ranges of line indexes are plain DataRanges: Offset() is the first line,
// Length() the number of lines.
using LineRange = DataRange;

}  // namespace vornic::editor

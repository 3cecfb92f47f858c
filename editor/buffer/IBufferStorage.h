// The flat character store under the gap buffer: characters addressed by
// index, with no notion of gap, lines or editor. Texts go in and out as
// UTF-8; the UTF-32 accessors serve the buffer's own moves and the readers
// (matcher, painter) that want code points without a round trip.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vornic::editor {

class IBufferStorage {
public:
    virtual ~IBufferStorage() = default;

    // Copies count characters of source, from sourceOffset, to destOffset
    // here, unconverted. Source and this may be the same storage with
    // overlapping ranges.
    virtual void Copy(const IBufferStorage& source, int64_t sourceOffset, int64_t destOffset, int64_t count) = 0;

    // Number of characters the storage holds.
    virtual int64_t Size() const = 0;
    // Resizes to newSize characters; what the new cells hold is unspecified.
    virtual void setSize(int64_t newSize) = 0;

    // At most length characters from offset, as UTF-8; clipped at the end.
    virtual std::string StringValue(int64_t offset, int64_t length) const = 0;
    // Writes the characters of a UTF-8 text at offset, filling length cells.
    virtual void setStringValue(int64_t offset, int64_t length, std::string_view text) = 0;

    // At most length characters from offset, as code points; clipped at the end.
    virtual std::u32string WideValue(int64_t offset, int64_t length) const = 0;
    // Appends at most length characters from offset to out; clipped at the end.
    virtual void appendWide(std::u32string& out, int64_t offset, int64_t length) const = 0;
    // The cells offset .. offset + length (clipped at the end) in place,
    // valid until the storage changes.
    virtual std::u32string_view span(int64_t offset, int64_t length) const = 0;
    // The character in cell index, which must lie inside the storage.
    virtual char32_t At(int64_t index) const = 0;
    // Writes the code points of text at offset.
    virtual void setWideValue(int64_t offset, std::u32string_view text) = 0;
};

}  // namespace vornic::editor

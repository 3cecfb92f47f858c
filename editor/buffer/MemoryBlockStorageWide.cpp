// UTF-32 cell storage: raw moves between storages, UTF-8 conversion only at
// the StringValue edge, through the core's one codec.
#include "editor/buffer/MemoryBlockStorageWide.h"

#include <algorithm>
#include <cstring>

#include "base/Utf8.h"
#include "editor/buffer/BufferErrors.h"

namespace vornic::editor {

MemoryBlockStorageWide::MemoryBlockStorageWide(int64_t size) {
    if (size < 0) throw OutOfBoundsException(0, size);
    cells_.resize(static_cast<size_t>(size));
}

void MemoryBlockStorageWide::setSize(int64_t newSize) {
    if (newSize < 0) throw OutOfBoundsException(Size(), newSize);
    cells_.resize(static_cast<size_t>(newSize));
}

int64_t MemoryBlockStorageWide::readable(int64_t offset, int64_t length) const {
    if (offset < 0) throw OutOfBoundsException(Size(), offset);
    if (length < 0) throw OutOfBoundsException(Size(), length);
    if (length == 0 || offset >= Size()) return 0;
    return std::min(length, Size() - offset);
}

void MemoryBlockStorageWide::Copy(const IBufferStorage& source, int64_t sourceOffset, int64_t destOffset,
                                  int64_t count) {
    const auto& from = dynamic_cast<const MemoryBlockStorageWide&>(source);
    if (from.Size() == 0 || count == 0) return;
    if (count < 0) throw OutOfBoundsException(Size(), count);
    if (destOffset < 0) throw OutOfBoundsException(Size(), destOffset);
    const int64_t toRead = from.readable(sourceOffset, count);
    const int64_t toWrite = destOffset >= Size() ? 0 : std::min(count, Size() - destOffset);
    const int64_t n = std::min(toRead, toWrite);
    if (n > 0) {
        // memmove: the whole source range is read before it is overwritten,
        // so overlapping ranges within one storage move correctly.
        std::memmove(cells_.data() + destOffset, from.cells_.data() + sourceOffset,
                     static_cast<size_t>(n) * sizeof(char32_t));
    }
}

std::string MemoryBlockStorageWide::StringValue(int64_t offset, int64_t length) const {
    const int64_t n = readable(offset, length);
    return utf8::fromUtf32(std::u32string_view(cells_.data() + offset, static_cast<size_t>(n)));
}

void MemoryBlockStorageWide::setStringValue(int64_t offset, int64_t length, std::string_view text) {
    if (length == 0) return;
    if (length < 0) throw OutOfBoundsException(Size(), length);
    std::u32string wide = utf8::toUtf32(text);
    // A leading byte-order mark that makes the text one character too long
    // is a mark, not content; a text of exactly length characters keeps it.
    if (static_cast<int64_t>(wide.size()) != length && !wide.empty() && wide.front() == 0xFEFF) wide.erase(0, 1);
    // Never write more than the converted text holds, nor past the end.
    const size_t n = std::min(wide.size(), static_cast<size_t>(length));
    setWideValue(offset, std::u32string_view(wide).substr(0, n));
}

std::u32string MemoryBlockStorageWide::WideValue(int64_t offset, int64_t length) const {
    std::u32string out;
    appendWide(out, offset, length);
    return out;
}

void MemoryBlockStorageWide::appendWide(std::u32string& out, int64_t offset, int64_t length) const {
    const int64_t n = readable(offset, length);
    out.append(cells_.data() + (n > 0 ? offset : 0), static_cast<size_t>(n));
}

std::u32string_view MemoryBlockStorageWide::span(int64_t offset, int64_t length) const {
    const int64_t n = readable(offset, length);
    if (n == 0) return {};
    return std::u32string_view(cells_.data() + offset, static_cast<size_t>(n));
}

char32_t MemoryBlockStorageWide::At(int64_t index) const {
    if (index < 0 || index >= Size()) throw OutOfBoundsException(Size(), index);
    return cells_[static_cast<size_t>(index)];
}

void MemoryBlockStorageWide::setWideValue(int64_t offset, std::u32string_view text) {
    const auto n = static_cast<int64_t>(text.size());
    if (offset < 0) throw OutOfBoundsException(Size(), offset);
    if (offset + n > Size()) throw OutOfBoundsException(Size(), offset + n);
    if (n > 0) std::memcpy(cells_.data() + offset, text.data(), static_cast<size_t>(n) * sizeof(char32_t));
}

}  // namespace vornic::editor

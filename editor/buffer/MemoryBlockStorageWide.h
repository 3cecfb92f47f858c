// The one storage of the editor text: a resizable block of UTF-32 cells, one
// per character, so a character position is a cell address and no read or
// write scans the text.
#pragma once

#include <vector>

#include "editor/buffer/IBufferStorage.h"

namespace vornic::editor {

class MemoryBlockStorageWide final : public IBufferStorage {
public:
    explicit MemoryBlockStorageWide(int64_t size);

    // Throws std::bad_cast for a source of another storage class, whose
    // cells this one cannot read directly.
    void Copy(const IBufferStorage& source, int64_t sourceOffset, int64_t destOffset, int64_t count) override;

    int64_t Size() const override { return static_cast<int64_t>(cells_.size()); }
    void setSize(int64_t newSize) override;

    std::string StringValue(int64_t offset, int64_t length) const override;
    void setStringValue(int64_t offset, int64_t length, std::string_view text) override;

    std::u32string WideValue(int64_t offset, int64_t length) const override;
    void appendWide(std::u32string& out, int64_t offset, int64_t length) const override;
    void setWideValue(int64_t offset, std::u32string_view text) override;
    char32_t At(int64_t index) const override;
    std::u32string_view span(int64_t offset, int64_t length) const override;

private:
    // Number of cells from offset that a read of length may take (0 at or
    // past the end); negative arguments raise.
    int64_t readable(int64_t offset, int64_t length) const;

    std::vector<char32_t> cells_;
};

}  // namespace vornic::editor

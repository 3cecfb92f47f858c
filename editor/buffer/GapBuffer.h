// The whole text of one editor: UTF-32 cells in a storage with a movable gap
// that each edit moves to its own position, so typing in one place moves no
// text. Every position and length counts characters (code points). Texts
// enter and leave as UTF-8 through the core's codec (an invalid byte becomes
// U+FFFD); the *32 operations give and take code points directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "editor/buffer/IBufferStorage.h"

namespace vornic::editor {

class GapBuffer {
public:
    GapBuffer();
    virtual ~GapBuffer() = default;
    GapBuffer(const GapBuffer&) = delete;
    GapBuffer& operator=(const GapBuffer&) = delete;

    // Number of characters of the text.
    int64_t Length() const { return buffer_->Size() - GapLength(); }
    int64_t GapLength() const { return mgapEnd_ - gapStart_; }

    // The characters from offset on, at most length of them, as UTF-8. A
    // length of 0 or less, or an empty buffer, gives "" without testing the
    // offset; otherwise an offset outside 0..Length raises.
    virtual std::string getText(int64_t offset, int64_t length) const;
    // The same range as code points.
    std::u32string getText32(int64_t offset, int64_t length) const;
    // Appends the same range as code points to out.
    void appendText32(std::u32string& out, int64_t offset, int64_t length) const;

    // The same range in place when it lies on one side of the gap (or the
    // gap is empty), valid until the next change; false when it straddles
    // the gap and must be copied with getText32.
    bool view32(int64_t offset, int64_t length, std::u32string_view& out) const;

    // The text from offset to its end in place, for a search that reads
    // all of it: the gap moves to offset only when it lies inside that
    // range, so a search that goes on where the last edit left the gap
    // moves nothing. Valid until the next change; the text does not
    // change. An offset outside 0..Length raises.
    std::u32string_view viewFrom32(int64_t offset);

    // One character as UTF-8; "" at or past the end. A negative index raises.
    virtual std::string getCharAt(int64_t index) const;
    // One character as a code point; 0 at or past the end. A negative index raises.
    char32_t charAt32(int64_t index) const;

    // Replaces length characters at offset by text. The offset must lie in
    // 0..Length and the length must not be negative (else the out-of-bounds
    // error, before anything changes); a length running past the end removes
    // up to the end.
    virtual void replace(int64_t offset, int64_t length, std::string_view text);
    void replace32(int64_t offset, int64_t length, std::u32string_view text);
    virtual void insert(int64_t offset, std::string_view text) { replace(offset, 0, text); }
    void insert32(int64_t offset, std::u32string_view text) { replace32(offset, 0, text); }

    // False, changing nothing, for an offset outside 0..Length or an empty
    // buffer; otherwise removes up to length characters and answers True.
    // A negative length raises.
    virtual bool remove(int64_t offset, int64_t length);

    // Replaces the whole text; the gap is left empty in its middle.
    virtual void setText(std::string_view text);
    void setText32(std::u32string_view text);

    // A number that changes with every change of the text and that no other
    // buffer of the process holds: a measurement keyed by it and a range
    // stays valid while the stamp is the same.
    uint64_t changeStamp() const { return mStamp; }

    // Storage facts for tests and benchmarks.
    int64_t storageSize() const { return buffer_->Size(); }
    int64_t gapPosition() const { return gapStart_; }

protected:
    // Raises the out-of-bounds error for an index outside 0..Length.
    virtual void checkBounds(int64_t index) const;
    // Moves the gap so that it starts at the text position index.
    virtual void placeGap(int64_t index);
    // Makes the gap fit n characters about to be written.
    virtual void ensureBufferSize(int64_t n);
    // The one place storages are made.
    virtual std::unique_ptr<IBufferStorage> getBufferStorage(int64_t size) const;

    int64_t gapEnd() const { return mgapEnd_; }
    // Stores at most the storage's Size.
    void setGapEnd(int64_t value);

    std::unique_ptr<IBufferStorage> buffer_;
    int64_t gapStart_ = 0;

private:
    static uint64_t nextStamp();

    int64_t mgapEnd_ = 0;
    uint64_t mStamp = nextStamp();
};

}  // namespace vornic::editor

// Gap buffer: gap placement, the resize policy and the reads that stitch the
// two sides of the gap together.
#include "editor/buffer/GapBuffer.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "base/Utf8.h"
#include "editor/buffer/BufferErrors.h"
#include "editor/buffer/MemoryBlockStorageWide.h"

namespace vornic::editor {

namespace {

// Gap sizes of the resize policy. A gap below kMinGap (or below the text
// about to go in) grows; one above the shrink limit gives its space back.
constexpr int64_t kMinGap = 32;
constexpr int64_t kGrowGap = 256;

// A grown gap holds at least a sixteenth of the text, so bulk edits over a
// long text (indenting every line, replace all) copy the storage a bounded
// number of times instead of once per 225 characters.
int64_t growTarget(int64_t length) { return std::max(kGrowGap, length / 16); }
// Shrinking waits until the gap is twice the grown size, so a freshly grown
// gap is never given back at the next edit.
int64_t shrinkLimit(int64_t length) { return std::max(kGrowGap, length / 8); }

}  // namespace

GapBuffer::GapBuffer() : buffer_(getBufferStorage(0)) {}

uint64_t GapBuffer::nextStamp() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

std::unique_ptr<IBufferStorage> GapBuffer::getBufferStorage(int64_t size) const {
    return std::make_unique<MemoryBlockStorageWide>(size);
}

void GapBuffer::setGapEnd(int64_t value) { mgapEnd_ = std::min(value, buffer_->Size()); }

void GapBuffer::checkBounds(int64_t index) const {
    if (index < 0 || index > Length()) throw OutOfBoundsException(Length(), index);
}

void GapBuffer::placeGap(int64_t index) {
    if (index == gapStart_ && GapLength() > 0) return;
    if (buffer_->Size() == 0) return;
    if (index < gapStart_) {
        const int64_t k = gapStart_ - index;
        buffer_->Copy(*buffer_, index, index + GapLength(), k);
        gapStart_ -= k;
        mgapEnd_ -= k;
    } else if (index > gapStart_) {
        const int64_t d = index - gapStart_;
        buffer_->Copy(*buffer_, mgapEnd_, gapStart_, d);
        gapStart_ += d;
        mgapEnd_ += d;
    }
}

void GapBuffer::ensureBufferSize(int64_t n) {
    const int64_t gap = GapLength();
    int64_t newGap;
    if (gap < n || gap < kMinGap) {
        newGap = std::max(n, growTarget(Length()));
    } else if (gap > shrinkLimit(Length())) {
        newGap = std::max({n, kMinGap, Length() / 16});
    } else {
        return;
    }
    const int64_t delta = newGap - gap;
    const int64_t oldSize = buffer_->Size();
    std::unique_ptr<IBufferStorage> grown = getBufferStorage(oldSize + delta);
    grown->Copy(*buffer_, 0, 0, gapStart_);
    grown->Copy(*buffer_, mgapEnd_, grown->Size() - (oldSize - mgapEnd_), oldSize - mgapEnd_);
    buffer_ = std::move(grown);
    mgapEnd_ += delta;
}

std::u32string_view GapBuffer::viewFrom32(int64_t offset) {
    checkBounds(offset);
    if (offset < gapStart_ && gapStart_ < Length()) placeGap(offset);
    std::u32string_view out;
    const bool inPlace = view32(offset, Length() - offset, out);
    assert(inPlace && "the range lies on one side of the gap");
    (void)inPlace;
    return out;
}

void GapBuffer::replace(int64_t offset, int64_t length, std::string_view text) {
    replace32(offset, length, utf8::toUtf32(text));
}

void GapBuffer::replace32(int64_t offset, int64_t length, std::u32string_view text) {
    checkBounds(offset);
    if (length < 0) throw OutOfBoundsException(Length(), length);
    const auto n = static_cast<int64_t>(text.size());
    placeGap(offset);
    ensureBufferSize(n);
    setGapEnd(mgapEnd_ + length);
    buffer_->setWideValue(offset, text);
    gapStart_ += n;
    mStamp = nextStamp();
}

bool GapBuffer::remove(int64_t offset, int64_t length) {
    if (offset < 0 || offset > Length() || Length() == 0) return false;
    replace32(offset, length, std::u32string_view());
    return true;
}

void GapBuffer::setText(std::string_view text) { setText32(utf8::toUtf32(text)); }

void GapBuffer::setText32(std::u32string_view text) {
    const auto c = static_cast<int64_t>(text.size());
    buffer_->setSize(c);
    buffer_->setWideValue(0, text);
    gapStart_ = c / 2;
    mgapEnd_ = c / 2;
    mStamp = nextStamp();
}

void GapBuffer::appendText32(std::u32string& out, int64_t offset, int64_t length) const {
    if (length <= 0 || Length() == 0) return;
    checkBounds(offset);
    length = std::min(length, Length() - offset);
    if (offset + length < gapStart_) {
        buffer_->appendWide(out, offset, length);
    } else if (offset > gapStart_) {
        buffer_->appendWide(out, offset + GapLength(), length);
    } else {
        // The range touches or spans the gap: the part before it, then the
        // part behind it.
        buffer_->appendWide(out, offset, gapStart_ - offset);
        buffer_->appendWide(out, mgapEnd_, offset + length - gapStart_);
    }
}

bool GapBuffer::view32(int64_t offset, int64_t length, std::u32string_view& out) const {
    out = {};
    if (length <= 0 || Length() == 0) return true;
    checkBounds(offset);
    length = std::min(length, Length() - offset);
    if (offset + length <= gapStart_) {
        out = buffer_->span(offset, length);
    } else if (offset >= gapStart_) {
        out = buffer_->span(offset + GapLength(), length);
    } else if (GapLength() == 0) {
        out = buffer_->span(offset, length);
    } else {
        return false;
    }
    return true;
}

std::u32string GapBuffer::getText32(int64_t offset, int64_t length) const {
    std::u32string out;
    appendText32(out, offset, length);
    return out;
}

std::string GapBuffer::getText(int64_t offset, int64_t length) const {
    return utf8::fromUtf32(getText32(offset, length));
}

char32_t GapBuffer::charAt32(int64_t index) const {
    if (index < 0) throw OutOfBoundsException(Length(), index);
    if (index >= Length()) return 0;
    const int64_t at = index < gapStart_ ? index : index + GapLength();
    return buffer_->At(at);
}

std::string GapBuffer::getCharAt(int64_t index) const {
    if (index < 0) throw OutOfBoundsException(Length(), index);
    if (index >= Length()) return {};
    return utf8::encode(charAt32(index));
}

}  // namespace vornic::editor

// Cutting a stream of bytes into lines: memchr finds the line ends (the CR
// search runs once per stretch without one, so an LF-only file costs one
// memchr per line), and only a line cut by a chunk's end is ever copied.
#include "ByteLines.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/RunControl.h"

namespace vornic {

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

// The number of LF bytes, sixteen at a time: each block's matches are
// subtracted (as -1 bytes) into byte counters, summed before they overflow.
int64_t countLF(const char* b, size_t n) {
    int64_t total = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        __m128i counts = zero;
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lf));
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        total += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; i < n; ++i) total += b[i] == '\n' ? 1 : 0;
    return total;
}

// The line ends a chunk's CRs add to its LFs: every CR ends a line, but an
// LF right after a CR (prev being the byte before the chunk) ends none. Both
// are counted sixteen bytes at a time, the byte before each one read by a
// second load one byte back.
int64_t countCRExtra(const char* b, size_t n, char prev) {
    int64_t total = 0;
    size_t i = 0;
    if (n != 0) {
        total += (b[0] == '\r' ? 1 : 0) - (b[0] == '\n' && prev == '\r' ? 1 : 0);
        i = 1;
    }
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= n) {
        // A byte is a CR or an LF after a CR, never both: each lane of ups
        // and downs moves by one at most per block.
        __m128i ups = zero;
        __m128i downs = zero;
        for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 1));
            ups = _mm_sub_epi8(ups, _mm_cmpeq_epi8(v, cr));
            downs = _mm_sub_epi8(downs, _mm_and_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(before, cr)));
        }
        const __m128i up = _mm_sad_epu8(ups, zero);
        const __m128i down = _mm_sad_epu8(downs, zero);
        total += _mm_cvtsi128_si64(up) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(up, up));
        total -= _mm_cvtsi128_si64(down) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(down, down));
    }
#endif
    for (; i < n; ++i) total += (b[i] == '\r' ? 1 : 0) - (b[i] == '\n' && b[i - 1] == '\r' ? 1 : 0);
    return total;
}

}  // namespace

size_t TextSource::Read(char* buffer, size_t size) {
    const size_t n = std::min({size, piece_, text_.size() - at_});
    if (n != 0) std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return n;
}

ByteLines::ByteLines(ByteSource& source, TextEncoding encoding, size_t chunk, ReadBuffer* storage)
    : source_(source), encoding_(encoding), storage_(storage != nullptr ? *storage : own_),
      capacity_(std::max<size_t>(chunk, 1)) {
    reserve(capacity_);
}

void ByteLines::reserve(size_t size) {
    if (storage_.size >= size) return;
    std::unique_ptr<char[]> bigger(new char[size]);
    if (end_ != 0) std::memcpy(bigger.get(), storage_.bytes.get(), end_);
    storage_.bytes = std::move(bigger);
    storage_.size = size;
}

int64_t ByteLines::CountLines() {
    char* const b = storage_.bytes.get();
    int64_t ends = 0;
    uint64_t bytes = 0;
    char last = 0;
    std::string head;  // the first three bytes, to know a file of the mark alone
    while (const size_t n = source_.Read(b, capacity_)) {
        if (head.size() < 3) head.append(b, std::min(n, 3 - head.size()));
        ends += countLF(b, n);
        if (std::memchr(b, '\r', n) != nullptr) {
            ends += countCRExtra(b, n, last);
        } else if (last == '\r' && b[0] == '\n') {
            --ends;
        }
        last = b[n - 1];
        bytes += n;
        yieldPoint();  // a stop lands between two chunks of a long count
    }
    source_.Rewind();
    if (bytes == 0 || (bytes == 3 && head == kMark)) return 0;
    return ends + (last != '\n' && last != '\r' ? 1 : 0);
}

bool ByteLines::nextLine(std::string_view& line) {
    std::string_view raw;
    const bool got = nextRaw(raw);
    fast_ = ascii_ && crKnown_ && !skipLF_ && !first_ && !unended_;
    if (!got) return false;
    if (first_) {
        first_ = false;
        if (raw.substr(0, 3) == kMark) {
            raw.remove_prefix(3);
            // The mark alone is an empty text, which has no line.
            if (raw.empty() && unended_) return false;
        }
    }
    line = ascii_ ? raw : DecodeLine(raw, encoding_, decoded_);
    return true;
}

size_t ByteLines::findEnd(size_t from) {
    char* const b = storage_.bytes.get();
    if (!crKnown_ || cr_ < from) {
        const void* cr = std::memchr(b + from, '\r', end_ - from);
        cr_ = cr == nullptr ? end_ : static_cast<size_t>(static_cast<const char*>(cr) - b);
        crKnown_ = true;
    }
    const void* lf = std::memchr(b + from, '\n', cr_ - from);
    return lf == nullptr ? cr_ : static_cast<size_t>(static_cast<const char*>(lf) - b);
}

bool ByteLines::nextRaw(std::string_view& line) {
    if (skipLF_) {
        if (pos_ == end_ && !eof_) fill();
        skipLF_ = false;
        if (pos_ < end_ && storage_.bytes[pos_] == '\n') ++pos_;
    }
    size_t scan = pos_;  // bytes before scan hold no line end
    for (;;) {
        const size_t at = findEnd(scan);
        char* const b = storage_.bytes.get();
        if (at != end_) {
            line = {b + pos_, at - pos_};
            unended_ = false;
            pos_ = at + 1;
            if (b[at] == '\r') {
                if (pos_ < end_) {
                    if (b[pos_] == '\n') ++pos_;
                } else {
                    skipLF_ = true;  // the LF, if any, is in the next chunk
                }
            }
            return true;
        }
        if (eof_) {
            if (pos_ == end_) return false;
            line = {b + pos_, end_ - pos_};
            unended_ = true;
            pos_ = end_;
            return true;
        }
        scan = end_ - pos_;  // where the unread bytes end once moved to the front
        fill();
    }
}

void ByteLines::fill() {
    const size_t keep = end_ - pos_;
    if (pos_ != 0) {
        if (keep != 0) std::memmove(storage_.bytes.get(), storage_.bytes.get() + pos_, keep);
        pos_ = 0;
        end_ = keep;
    }
    if (end_ == capacity_) {
        // A line longer than the buffer: twice the room, the line kept.
        capacity_ *= 2;
        reserve(capacity_);
    }
    const size_t n = source_.Read(storage_.bytes.get() + end_, capacity_ - end_);
    if (n == 0) eof_ = true;
    yieldPoint();  // also between the chunks of one very long line
    // Bytes kept from a buffer that was all ASCII are ASCII; else the
    // buffer counts as mixed until the next fill that keeps none.
    ascii_ = (keep == 0 || ascii_) && IsAscii({storage_.bytes.get() + end_, n});
    end_ += n;
    crKnown_ = false;
}

}  // namespace vornic

// The lines of a file read in chunks through one reused buffer, decoded
// line by line: a large CSV file is parsed as it streams in, never held
// whole nor cut into a list of lines first. A line that runs over the end
// of a chunk is moved to the buffer's front and completed by the next read
// (the buffer grows for a line longer than itself); a CR at a chunk's end
// looks into the next chunk for its LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "TextDecoding.h"

namespace vornic {

// Where the bytes come from: a file, or a text in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes into buffer; returns 0 only at the end.
    virtual size_t Read(char* buffer, size_t size) = 0;
    // Starts again from the first byte.
    virtual void Rewind() = 0;
};

// A text as a source, handed out at most `piece` bytes a read (tests cut
// it at every position this way).
class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string_view text, size_t piece = SIZE_MAX) : text_(text), piece_(piece) {}
    size_t Read(char* buffer, size_t size) override;
    void Rewind() override { at_ = 0; }

private:
    std::string_view text_;
    size_t piece_;
    size_t at_ = 0;
};

// The storage ByteLines reads into. A caller that reads many texts one
// after another (a fuzz run, a batch of files) keeps one and lends it to
// each, so the chunk is allocated once instead of once per text.
struct ReadBuffer {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};

class ByteLines {
public:
    // 256 KiB: the chunk and the rows parsed from it stay in the core's
    // cache between the read and the parse.
    static constexpr size_t kDefaultChunk = size_t{1} << 18;

    // With storage given, its bytes are used (and grown when too small)
    // instead of a buffer of its own; reads still take chunk bytes at most.
    ByteLines(ByteSource& source, TextEncoding encoding, size_t chunk = kDefaultChunk,
              ReadBuffer* storage = nullptr);

    // The number of lines, by the same line-end rules as Next: the source
    // is read through to its end and then rewound. Call before Next.
    int64_t CountLines();

    // The next line, decoded into UTF-8 without its line end (LF, CR LF or
    // a lone CR); a leading UTF-8 byte-order mark is dropped from the first.
    // False after the last line: a line end at the very end starts no
    // further line. The view holds until the next call.
    bool Next(std::string_view& line) {
        // The common case inline: an ASCII stretch with no CR ahead, and an
        // LF before its end.
        if (fast_ && cr_ >= pos_) {
            char* const b = storage_.bytes.get();
            if (const void* lf = std::memchr(b + pos_, '\n', cr_ - pos_)) {
                const auto at = static_cast<size_t>(static_cast<const char*>(lf) - b);
                line = {b + pos_, at - pos_};
                pos_ = at + 1;
                return true;
            }
        }
        return nextLine(line);
    }

    // The bytes read from the next line on, when Next would hand out its
    // lines as they stand: ASCII, the first line behind and no LF waiting
    // to be skipped. Empty when the next line needs Next. A caller that
    // cuts whole lines from it itself (at LF, CR LF or a lone CR before the
    // last byte, as Next would) passes over them with Take; the view holds
    // until the next call of Next.
    std::string_view Plain() const {
        if (!fast_) return {};
        return {storage_.bytes.get() + pos_, end_ - pos_};
    }
    void Take(size_t bytes) { pos_ += bytes; }

private:
    bool nextLine(std::string_view& line);
    bool nextRaw(std::string_view& line);
    // The first line end (LF or CR) in [from, end_), or end_.
    size_t findEnd(size_t from);
    // Moves the unread bytes to the buffer's front and reads more after
    // them, growing the buffer when it is full; sets eof_ at the end.
    void fill();

    ByteSource& source_;
    const TextEncoding encoding_;
    // Makes the storage hold at least size bytes, keeping the first end_.
    void reserve(size_t size);

    ReadBuffer own_;
    ReadBuffer& storage_;
    size_t capacity_;  // the bytes a read may fill: the chunk, doubled for a long line
    size_t pos_ = 0;  // the first unread byte
    size_t end_ = 0;  // the end of the bytes read
    bool eof_ = false;
    // The first CR at or after the last search start, or end_ when there is
    // none; stale once a search starts past it or the bytes move.
    size_t cr_ = 0;
    bool crKnown_ = false;
    bool skipLF_ = false;  // the last line ended in a CR at the end of the bytes read
    bool first_ = true;
    bool ascii_ = true;  // every byte of [pos_, end_) is ASCII: lines need no decoding
    bool unended_ = false;  // the last line ran to the end without a line end
    // Next may take a line ending in LF before cr_ straight from the bytes:
    // they are ASCII, cr_ is known, the first line is behind and no LF is
    // waiting to be skipped (then unended_ is false too).
    bool fast_ = false;
    std::string decoded_;
};

}  // namespace vornic

// The two failures of the text buffer: an access outside the text (with the
// message every editor layer shows for it) and a text that carries no
// encoding. Every std::string that reaches the buffer is UTF-8, so the second
// cannot be raised today; the type stays for callers that name it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vornic::editor {

// An index or length outside the storage or the text.
class OutOfBoundsException : public std::out_of_range {
public:
    // length is the logical length of the text (or storage), index the
    // value that fell outside it.
    OutOfBoundsException(int64_t length, int64_t index)
        : std::out_of_range(describe(length, index)), length_(length), index_(index) {}

    int64_t length() const noexcept { return length_; }
    int64_t index() const noexcept { return index_; }
    int64_t errorNumber() const noexcept { return 0; }

    static std::string describe(int64_t length, int64_t index) {
        return "Tried to access the buffer at invalid index.\nLogic length = " + std::to_string(length) +
               ", index = " + std::to_string(index);
    }

private:
    int64_t length_;
    int64_t index_;
};

// A text whose encoding cannot be told. Raised with an empty message and
// error number 0.
class TextHasNoEncodingException : public std::runtime_error {
public:
    TextHasNoEncodingException() : std::runtime_error("") {}
    int64_t errorNumber() const noexcept { return 0; }
};

}  // namespace vornic::editor

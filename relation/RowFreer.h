// Frees the rows of large dropped stores on a thread of its own. Dropping
// a store of millions of rows means millions of count decrements and pool
// releases: done where the store is dropped it holds up the run for most of
// a second, with no point at which a stop could end it. Handed here, the
// rows go while the run carries on (or has already ended).
#pragma once

#include <chrono>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "Tuple.h"

namespace vornic::RowFreer {

// Takes the rows (the vector is left empty); they are released soon on the
// freer's thread. Where no thread can be had (none could start, or in a
// child process after fork) they are released here, as the vector's
// destructor would.
void Hand(std::vector<TupleRef>&& rows) noexcept;

// The same for anything else whose release frees many rows (a row list):
// release(load) is called once, soon, on the freer's thread, or here where
// no thread can be had.
using Release = void (*)(void* load) noexcept;
void Hand(void* load, Release release) noexcept;

// From this many rows on, releasing them where they are dropped holds the
// run up long enough to matter; fewer cost less than the hand-off.
inline constexpr size_t kManyRows = 16384;

// Takes any value whose destruction frees much (a large buffer, a vector
// of millions of texts): it is destroyed soon on the freer's thread. Where
// no memory can be had for the hand-off, the value is left to its owner.
template <typename T>
void HandValue(T&& value) noexcept {
    static_assert(!std::is_lvalue_reference_v<T>, "the value is moved from");
    auto* held = new (std::nothrow) T(std::move(value));
    if (held != nullptr) Hand(held, [](void* p) noexcept { delete static_cast<T*>(p); });
}

// A text of a written relation can be hundreds of megabytes; giving its
// memory back to the system takes tens of milliseconds, which a stop while
// it is built (or the run, once it is written) would wait for. A text
// guarded here that is large when the guard goes, and still held, is given
// back on the freer's thread instead. release() leaves the text to its
// owner (before it is returned by value, say).
class TextGuard {
public:
    explicit TextGuard(std::string& text) noexcept : text_(&text) {}
    ~TextGuard();
    TextGuard(const TextGuard&) = delete;
    TextGuard& operator=(const TextGuard&) = delete;
    void release() noexcept { text_ = nullptr; }

private:
    std::string* text_;
};

// Memory PageMemory keeps for reuse goes back to the system once the freer
// has had nothing to do for a while (the run that would have reused it has
// most likely ended). PageMemory calls this when it starts keeping memory.
void TrimSoon() noexcept;
// How long "a while" is (two seconds unless set): for tests.
void SetIdleBeforeTrim(std::chrono::milliseconds idle) noexcept;

// Returns once every row handed so far has been released: for tests and
// measurements of memory.
void Drain() noexcept;

}  // namespace vornic::RowFreer

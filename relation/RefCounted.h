// Intrusive reference counting for the immutable objects that relations
// share: headers and tuples. An intrusive count keeps a row to one
// allocation and one pointer, which matters at millions of rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace vornic {

// Base of a shared immutable object. The count is atomic because relations
// of different runs (the read cache) may hold the same rows.
class RefCounted {
public:
    RefCounted() = default;
    // An object made with its first reference already counted, which a
    // Ref then adopts (see Ref::Adopt): a plain store instead of an atomic
    // increment of a count nobody else can see yet.
    explicit RefCounted(uint32_t initialCount) noexcept : count_(initialCount) {}
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void retain() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
    // n references at once, for a caller that counted them apart first.
    void retain(uint32_t n) const noexcept { count_.fetch_add(n, std::memory_order_relaxed); }
    // True when the caller dropped the last reference.
    bool releaseLast() const noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    // n references at once (n > 0), for a caller that gathered them.
    bool releaseLast(uint32_t n) const noexcept { return count_.fetch_sub(n, std::memory_order_acq_rel) == n; }
    uint32_t useCount() const noexcept { return count_.load(std::memory_order_relaxed); }

protected:
    ~RefCounted() = default;

private:
    mutable std::atomic<uint32_t> count_{0};
};

// A counted reference to a const T; T provides static destroy(const T*).
template <typename T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    // Adopts p and takes one reference to it.
    explicit Ref(const T* p) noexcept : p_(p) {
        if (p_ != nullptr) p_->retain();
    }
    // Takes over the one reference p was made with, without counting it.
    static Ref Adopt(const T* p) noexcept {
        Ref r;
        r.p_ = p;
        return r;
    }
    Ref(const Ref& o) noexcept : p_(o.p_) {
        if (p_ != nullptr) p_->retain();
    }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(const Ref& o) noexcept {
        Ref(o).swap(*this);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        Ref(std::move(o)).swap(*this);
        return *this;
    }
    ~Ref() { reset(); }

    void reset() noexcept {
        if (p_ != nullptr && p_->releaseLast()) T::destroy(p_);
        p_ = nullptr;
    }
    void swap(Ref& o) noexcept { std::swap(p_, o.p_); }
    // Leaves the ref empty and hands its counted reference to the caller,
    // who ends it (the other side of Adopt).
    const T* Detach() noexcept { return std::exchange(p_, nullptr); }

    const T* get() const noexcept { return p_; }
    const T& operator*() const noexcept { return *p_; }
    const T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    const T* p_ = nullptr;
};

}  // namespace vornic

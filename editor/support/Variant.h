// Variant: the dynamically typed value of the editor's message bus and of
// the autocomplete trie: empty, a 64-bit integer, a Boolean, a text, or a
// reference to an object. Object references compare by identity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>

namespace vornic::editor {

// A reference to an object of any class, compared by identity (the address
// of the object). Made from a shared_ptr it keeps the object alive; made
// with unowned() it only names the object (for posters that are not owned
// by a shared_ptr). as<T>() gives the object back when T is the exact type
// it was made from, else null.
class ObjectRef {
public:
    ObjectRef() = default;
    template <class T>
    ObjectRef(std::shared_ptr<T> object)  // NOLINT: implicit on purpose
        : ptr_(std::const_pointer_cast<std::remove_const_t<T>>(std::move(object))),
          type_(ptr_ ? &typeid(std::remove_const_t<T>) : nullptr) {}

    template <class T>
    static ObjectRef unowned(T* object) {
        using U = std::remove_const_t<T>;
        return ObjectRef(std::shared_ptr<U>(std::shared_ptr<U>(), const_cast<U*>(object)));
    }

    const void* get() const { return ptr_.get(); }
    explicit operator bool() const { return ptr_ != nullptr; }

    template <class T>
    std::shared_ptr<T> as() const {
        if (!type_ || *type_ != typeid(std::remove_const_t<T>)) return nullptr;
        return std::static_pointer_cast<T>(ptr_);
    }

    friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.get() == b.get(); }

private:
    std::shared_ptr<void> ptr_;
    const std::type_info* type_ = nullptr;
};

// Empty, integer, Boolean, text or object. Equal when both hold the same
// kind and equal values (objects: the same object).
using Variant = std::variant<std::monostate, int64_t, bool, std::string, ObjectRef>;

// The variant's integer, or 0 when it holds none.
inline int64_t variantInteger(const Variant& v) {
    const int64_t* i = std::get_if<int64_t>(&v);
    return i ? *i : 0;
}

inline bool variantIsEmpty(const Variant& v) { return std::holds_alternative<std::monostate>(v); }

// Text form for inspection: "" for empty, decimal digits, "True"/"False",
// the text itself, "<object 0x...>".
std::string variantText(const Variant& v);

}  // namespace vornic::editor

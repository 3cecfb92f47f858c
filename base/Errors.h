// The base of every failure that becomes an error line of a run. Each
// carries a message (what the user sees) and a number (which place raised
// it). RunStopped lives in RunControl.h and is deliberately not part of
// this hierarchy.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vornic {

class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& message, int64_t number)
        : std::runtime_error(message), number_(number) {}
    int64_t number() const noexcept { return number_; }

private:
    int64_t number_;
};

// Error numbers that this code base adds to those of the language; the
// layers above add their own to this namespace.
namespace errnum {
inline constexpr int64_t kTooLarge = 104;  // widths, counts and generated texts past the cap
}  // namespace errnum

}  // namespace vornic

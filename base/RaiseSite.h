// Where an exception was raised, for the last-resort report of an error that
// no code caught. While recording is on, every throw of a std::exception
// keeps the raising thread's return addresses beside the exception object,
// until the object is destroyed; the addresses are named (function, file and
// line from the debug information) only when someone asks for them. Errors
// that a run loop turns into error lines are the common case and are raised
// inside an ErrorLineScope, which skips the recording, so they cost what a
// raise and a catch cost.
//
// The recording hooks the C++ runtime's throw entry point, so it sees the
// standard library's own raises (std::out_of_range from at(), bad_alloc) as
// well as ours. Exceptions that are not std::exception, and exceptions made
// without a throw (std::make_exception_ptr), have no raise site.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace vornic {

// Turns the recording on or off for the whole process; it starts off, so
// programs without a last-resort report pay nothing but a flag check.
void RecordRaiseSites(bool on);

// The frames of the stack that raised e, innermost (the raising function)
// first, one text each: "function at file:line" where debug information
// names it, else "function in library" or "offset in library". Empty when
// no raise site was recorded for e. e must be the caught exception itself
// (a reference from a catch clause), not a copy.
std::vector<std::string> RaiseSiteOf(const std::exception& e);

namespace detail {
// Constant-initialised and defined here, so reading it needs no TLS wrapper.
inline thread_local int tErrorLineDepth = 0;
}  // namespace detail

// Marks the try block of a catch that turns every std::exception raised in
// it into an error line: no such raise can reach the last-resort report, so
// while a scope lives on a thread, that thread's raises keep no raise site.
class ErrorLineScope {
public:
    ErrorLineScope() noexcept { ++detail::tErrorLineDepth; }
    ~ErrorLineScope() { --detail::tErrorLineDepth; }
    ErrorLineScope(const ErrorLineScope&) = delete;
    ErrorLineScope& operator=(const ErrorLineScope&) = delete;
};

}  // namespace vornic

// Whether this build runs under AddressSanitizer. Memory that we keep for
// reuse (freed rows, kept pages) or never give back at exit would hide use
// after free and leaks from it, so those shortcuts step aside there.
#pragma once

namespace vornic {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace vornic

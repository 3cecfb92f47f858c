// What the tests of page memory share: the unit their sizes count in, and
// whether an address starts a huge page, as every range page memory hands
// out must.
#pragma once

#include <cstddef>
#include <cstdint>

#include "relation/PageMemory.h"

namespace vornic::testsupport {

inline constexpr size_t kMiB = size_t{1} << 20;

inline bool onHugePageBoundary(const void* p) { return reinterpret_cast<uintptr_t>(p) % PageMemory::kHugePage == 0; }

}  // namespace vornic::testsupport

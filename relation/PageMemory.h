// Memory straight from the system for the row pool's blocks, large row
// lists and indexes and the join's and the grouping's tables, aligned to a
// huge-page boundary and asking the system for huge pages (a hint: a system
// that has none backs the memory by small pages as before; one that has
// none free may first compact memory to make one, see adviseHuge).
// The passes over millions of rows probe such tables all over, and one TLB
// entry per 2 MiB instead of per 4 KiB spares them a page walk each; the
// fault per 2 MiB instead of per 4 KiB costs less too. On the virtual
// machines we run on a small page's fault costs about 5 s per GiB of wall
// time; a huge page costs 3 s per GiB when the guest has not touched the
// memory lately (its host backs it lazily) and under 0.1 s per GiB when it
// has. Without the hint the speed of a large run depended on whether the
// system hands out huge pages by itself.
//
// Fresh pages are what costs here, so memory given back is kept for a while
// (up to a bound) and handed out again: the read's index, dropped at the
// select, becomes the extend's row list and pool blocks without a page
// fault. What is kept goes back to the system on Trim (the row freer calls
// it once it has been idle a while) or when more than the bound is given
// back.
#pragma once

#include <cstddef>

namespace vornic::PageMemory {

constexpr size_t kHugePage = size_t{1} << 21;

// The bytes a mapping of `bytes` takes: whole huge pages. A caller may use
// all of them (pages past `bytes` may come fresh, faulted in when touched).
constexpr size_t Span(size_t bytes) { return bytes == 0 ? kHugePage : (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// bytes of zeroed memory starting on a huge-page boundary; std::bad_alloc
// when the system refuses. Zeroing memory that is handed out again yields
// to a stop between slices (RunStopped then propagates, nothing kept).
void* MapAligned(size_t bytes);
// The same without the zeroing: what the memory holds is unspecified. For
// users that write before they read (pool blocks, row lists, scratch).
// With writtenThrough (a pool block: every byte is written soon) fresh
// pages are faulted in with one call instead of one fault each.
void* MapUncleared(size_t bytes, bool writtenThrough = false);
// Faults in the pages of bytes at p (handed out by MapUncleared) that are
// not resident, what they hold left as it is, with a stop check between
// huge pages (RunStopped then propagates; the memory stays the caller's).
// For memory that must be at hand later, when no time is left to fault.
void FaultIn(void* p, size_t bytes);
// Gives back what MapAligned or MapUncleared handed out (the same bytes).
// Kept for reuse within the bound, else returned to the system.
void Unmap(void* p, size_t bytes) noexcept;

// Memory given back on the calling thread from now on goes straight back
// to the system. For the row freer: what it gives back belongs to stores
// dropped a while ago, rarely followed by a request that would reuse it,
// so keeping it would only add to the run's resident memory.
void KeepNothingOnThisThread() noexcept;

// Returns every kept mapping to the system.
void Trim() noexcept;
// Bytes kept that were written (resident); for tests and measurements.
size_t Kept() noexcept;

// Whether memory given back is kept at all: not under AddressSanitizer,
// where a freed mapping must fault when touched again.
bool Recycles() noexcept;

}  // namespace vornic::PageMemory

// Aligned mappings: map one huge page more than asked and cut the unaligned
// ends off, so that the rest starts on a boundary. Small requests (a pool
// block) get a larger mapping whose rest is kept for the next ones, so the
// pool's growth is a few system calls instead of three a block.
//
// Kept memory is a short table of regions, each whole huge pages on a
// huge-page boundary, marked clean (never written: fresh from the system)
// or written. A request takes the smallest region it fits, written ones
// first (their pages are resident: that is the fault saved); it is carved
// off the region's front, so every piece stays aligned. Neighbouring regions of
// the same kind merge when given back.
#include "PageMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "RowFreer.h"
#include "base/RunControl.h"
#include "base/Sanitizers.h"

namespace vornic::PageMemory {

namespace {

constexpr bool kKeeps = !kAddressSanitizer;

// Written memory kept at most. Kept pages are resident: the bound is what
// a run may hold beyond its live memory until the next request or a trim.
constexpr size_t kMaxWritten = size_t{256} << 20;
// Requests below this come out of a mapping this large.
constexpr size_t kChunk = size_t{32} << 20;
constexpr size_t kMaxRegions = 64;
// Zeroing or faulting in memory for MapAligned yields between slices of
// this: one huge page, the most one fault takes at once. Faulting in a
// fresh huge page takes from well under a millisecond to tens of them on a
// virtual machine whose host backs the memory lazily, so slices of several
// pages held a stop up for a tenth of a second.
constexpr size_t kSlice = kHugePage;

struct Region {
    char* at;
    size_t bytes;
    bool written;
};

struct Store {
    std::mutex lock;
    Region regions[kMaxRegions];
    size_t count = 0;
    size_t written = 0;  // bytes of the written regions

    // The index of the region to carve `span` from, or count when none
    // fits: the smallest written one, else the smallest clean one. Written
    // pages are resident, so even a zeroed request is better served from
    // them (zeroing a resident page costs a fraction of faulting in one).
    size_t choose(size_t span) const noexcept {
        size_t best = count;
        for (size_t i = 0; i < count; ++i) {
            const Region& r = regions[i];
            if (r.bytes < span) continue;
            if (best == count) {
                best = i;
                continue;
            }
            const Region& b = regions[best];
            if (r.written != b.written ? r.written : r.bytes < b.bytes) best = i;
        }
        return best;
    }

    // Carves span bytes off the front of region i.
    char* carve(size_t i, size_t span, bool& written) noexcept {
        Region& r = regions[i];
        char* const p = r.at;
        written = r.written;
        if (r.written) this->written -= span;
        r.at += span;
        r.bytes -= span;
        if (r.bytes == 0) regions[i] = regions[--count];
        return p;
    }

    // Adds a region, merged with its neighbours of the same kind; false
    // when it would pass the bound or the table is full (the caller
    // returns it to the system).
    bool add(char* at, size_t bytes, bool isWritten) noexcept {
        if (isWritten && written + bytes > kMaxWritten) return false;
        size_t before = count, after = count;
        for (size_t i = 0; i < count; ++i) {
            if (regions[i].written != isWritten) continue;
            if (regions[i].at + regions[i].bytes == at) before = i;
            if (regions[i].at == at + bytes) after = i;
        }
        if (before != count) {
            regions[before].bytes += bytes;
            if (after != count) {
                regions[before].bytes += regions[after].bytes;
                regions[after] = regions[--count];
            }
        } else if (after != count) {
            regions[after].at = at;
            regions[after].bytes += bytes;
        } else {
            if (count == kMaxRegions) return false;
            regions[count++] = Region{at, bytes, isWritten};
        }
        if (isWritten) written += bytes;
        return true;
    }
};

thread_local bool tKeepsNothing = false;

Store& store() {
    static Store* k = new Store;  // never destroyed: memory may be given back during static destruction
    return *k;
}

// Asks for huge pages for a range of whole huge pages. Only a hint: a
// system without them (transparent huge pages off, or "never") ignores it,
// and the memory is backed by small pages as before. A system short of free
// huge pages does not always fall back at once. Under the kernel's default
// defrag setting, "madvise" (and under "always" and "defer+madvise"), a
// fault in an advised range first reclaims and compacts memory to make a
// huge page, the faulting thread waiting meanwhile, and takes a small page
// only when that fails: on a machine whose memory is fragmented (the page
// cache filling it) such a fault can take much longer than an unadvised
// one, and a stop waits for it. Under "defer" or "never" the fault takes a
// small page at once and any compacting is done in the background.
void adviseHuge(char* p, size_t bytes) noexcept { madvise(p, bytes, MADV_HUGEPAGE); }

// A fresh mapping of bytes (whole huge pages) on a huge-page boundary,
// advised for huge pages. The advice is the mapping's: pieces carved off it,
// kept and moved into another range (gather) carry it along.
char* mapFresh(size_t bytes) {
    const size_t mapped = bytes + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    char* const start = static_cast<char*>(raw);
    char* const aligned =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1));
    if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
    char* const tail = aligned + bytes;
    if (tail < start + mapped) munmap(tail, static_cast<size_t>(start + mapped - tail));
    adviseHuge(aligned, bytes);
    return aligned;
}

// Faults in fresh pages in one call (the system zeroes them as a fault
// would), which costs less than a fault per page. A system without the
// call leaves them to be faulted in when touched.
void populate(char* p, size_t bytes) noexcept { madvise(p, bytes, MADV_POPULATE_WRITE); }

// Reused pages past the bytes asked for (up to the end of the last huge
// page) go back to the system: a list of 6.4 MB in 8 MiB of written memory
// would otherwise hold 1.6 MB resident that nothing may ever use. They come
// back zeroed if touched. The huge page they end in is split into small
// pages for this: one page of the request walked in small pages, against
// up to 2 MiB resident for nothing.
void dropTail(char* p, size_t bytes, size_t span) noexcept {
    constexpr size_t kPage = 4096;
    const size_t used = (bytes + kPage - 1) & ~(kPage - 1);
    if (used < span) madvise(p + used, span - used, MADV_DONTNEED);
}

// A request no kept region holds whole: a fresh range whose front is made
// of kept written regions moved into it, largest first (their pages move
// with their page tables, nothing is copied or faulted), so memory given
// back in smaller pieces (a list here, a load's entries there) still serves
// a large table instead of staying resident beside fresh pages. Returns
// the bytes moved in, a whole number of huge pages at the front of p.
size_t gather(char* p, size_t span) noexcept {
    Store& k = store();
    Region pieces[kMaxRegions];
    size_t count = 0;
    {
        const std::lock_guard<std::mutex> guard(k.lock);
        size_t need = span;
        while (need != 0) {
            size_t best = k.count;
            for (size_t i = 0; i < k.count; ++i) {
                if (k.regions[i].written && (best == k.count || k.regions[i].bytes > k.regions[best].bytes)) best = i;
            }
            if (best == k.count) break;
            const size_t n = std::min(need, k.regions[best].bytes);
            bool written = false;
            pieces[count++] = Region{k.carve(best, n, written), n, true};
            need -= n;
        }
    }
    // A region merged from neighbouring mappings may span several of the
    // system's mappings, which one move cannot take: it then moves a huge
    // page at a time (mappings are cut at huge-page boundaries). What
    // cannot move at all goes back to the system, the rest of p stays fresh.
    const auto move = [](char* from, size_t bytes, char* to) noexcept {
        return mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED;
    };
    size_t moved = 0;
    for (size_t i = 0; i < count; ++i) {
        Region& piece = pieces[i];
        if (!move(piece.at, piece.bytes, p + moved)) {
            while (piece.bytes != 0 && move(piece.at, kHugePage, p + moved)) {
                piece.at += kHugePage;
                piece.bytes -= kHugePage;
                moved += kHugePage;
            }
            if (piece.bytes != 0) {
                for (size_t j = i; j < count; ++j) munmap(pieces[j].at, pieces[j].bytes);
                break;
            }
            continue;
        }
        moved += piece.bytes;
    }
    return moved;
}

// span bytes, of which the first `reused` were written before (all or
// nothing, but for a request gathered from several kept regions).
char* take(size_t span, size_t& reused) {
    reused = 0;
    if (!kKeeps) return mapFresh(span);
    Store& k = store();
    bool gatherable = false;
    {
        const std::lock_guard<std::mutex> guard(k.lock);
        const size_t i = k.choose(span);
        if (i != k.count) {
            bool written = false;
            char* const p = k.carve(i, span, written);
            if (written) reused = span;
            return p;
        }
        gatherable = k.written != 0;
    }
    if (span >= kChunk || gatherable) {
        char* const p = mapFresh(span);
        if (gatherable) reused = gather(p, span);
        return p;
    }
    char* const chunk = mapFresh(kChunk);
    bool keptRest = false;
    {
        const std::lock_guard<std::mutex> guard(k.lock);
        keptRest = k.add(chunk + span, kChunk - span, false);
    }
    if (!keptRest) munmap(chunk + span, kChunk - span);
    return chunk;
}

}  // namespace

void* MapUncleared(size_t bytes, bool writtenThrough) {
    const size_t span = Span(bytes);
    size_t reused = 0;
    char* const p = take(span, reused);
    // A request gathered in part reused less than the bytes asked for.
    if (reused == span) dropTail(p, bytes, span);
    else if (writtenThrough) populate(p + reused, bytes - reused);
    return p;
}

void* MapAligned(size_t bytes) {
    const size_t span = Span(bytes);
    size_t reused = 0;
    char* const p = take(span, reused);
    if (reused == span) dropTail(p, bytes, span);
    // Zeroed memory goes to tables written all over (an index, the join's
    // bucket table): fresh pages are faulted in, reused ones cleared,
    // either in slices with a stop between them.
    try {
        for (size_t at = 0; at < bytes; at += kSlice) {
            const size_t n = std::min(kSlice, bytes - at);
            const size_t cleared = at >= reused ? 0 : std::min(n, reused - at);
            if (cleared != 0) std::memset(p + at, 0, cleared);
            if (cleared != n) populate(p + at + cleared, n - cleared);
            yieldPoint();
        }
    } catch (...) {
        Unmap(p, bytes);
        throw;
    }
    return p;
}

void FaultIn(void* p, size_t bytes) {
    char* const at = static_cast<char*>(p);
    for (size_t done = 0; done < bytes; done += kSlice) {
        // Resident pages are passed over: a populate only faults the rest.
        populate(at + done, std::min(kSlice, bytes - done));
        if (done + kSlice < bytes) yieldPoint();
    }
}

void Unmap(void* p, size_t bytes) noexcept {
    if (p == nullptr) return;
    const size_t span = Span(bytes);
    if (kKeeps && !tKeepsNothing) {
        Store& k = store();
        bool kept = false, first = false;
        {
            const std::lock_guard<std::mutex> guard(k.lock);
            kept = k.add(static_cast<char*>(p), span, true);
            first = kept && k.written == span;
        }
        if (kept) {
            // Nothing was kept before: have the freer trim once idle.
            if (first) RowFreer::TrimSoon();
            return;
        }
    }
    munmap(p, span);
}

void KeepNothingOnThisThread() noexcept { tKeepsNothing = true; }

void Trim() noexcept {
    if (!kKeeps) return;
    Store& k = store();
    Region regions[kMaxRegions];
    size_t count = 0;
    {
        const std::lock_guard<std::mutex> guard(k.lock);
        std::copy_n(k.regions, k.count, regions);
        count = k.count;
        k.count = 0;
        k.written = 0;
    }
    for (size_t i = 0; i < count; ++i) munmap(regions[i].at, regions[i].bytes);
}

size_t Kept() noexcept {
    if (!kKeeps) return 0;
    Store& k = store();
    const std::lock_guard<std::mutex> guard(k.lock);
    return k.written;
}

bool Recycles() noexcept { return kKeeps; }

}  // namespace vornic::PageMemory

#include "platform/Heap.h"

#include <cstddef> // the C library's own headers, which say whether it is the GNU C library (__GLIBC__)
#if defined(__GLIBC__)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tarex {

void tuneHeap()
{
#if defined(__GLIBC__)
    static bool tuned = false;
    if (tuned)
        return;
    tuned = true;
    constexpr size_t kMb = size_t(1) << 20;
    constexpr size_t kLargestFromHeap = 32 * kMb; // the allocator's own upper bound for this setting
    constexpr size_t kRoom = 512 * kMb;           // address space only, until touched
    constexpr size_t kHugePage = 2 * kMb;
    mallopt(M_MMAP_THRESHOLD, int(kLargestFromHeap));
    // Never hand the heap's top back at a free: it would give up the room marked below, and the next
    // report would fault its pages in again. What is free goes back by the memory rule alone.
    mallopt(M_TRIM_THRESHOLD, int(2 * kRoom));
    // Grow the heap once by the room: a block larger than the free top makes the allocator extend the
    // heap by the block and the top pad.
    mallopt(M_TOP_PAD, int(kRoom));
    char* const before = static_cast<char*>(sbrk(0));
    if (void* block = std::malloc(size_t(mallinfo2().keepcost) + kMb))
        std::free(block);
    char* const after = static_cast<char*>(sbrk(0));
    mallopt(M_TOP_PAD, int(16 * kMb)); // later growth, past the room, in steps of its own
    if (before == reinterpret_cast<char*>(-1) || after == reinterpret_cast<char*>(-1) || after <= before)
        return;
    const auto start = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(after) & ~std::uintptr_t(kHugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE); // a hint: refused, 4 KB pages stay
#endif
}

void shareHeapAmongThreads(bool share)
{
#if defined(__GLIBC__)
    // The allocator's own bound when not shared: eight heaps a processor.
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    mallopt(M_ARENA_MAX, share ? 1 : int(8 * (processors > 0 ? processors : 1)));
#else
    (void)share;
#endif
}

bool giveBackFreeMemory()
{
#if defined(__GLIBC__)
    // The resident size, not the heap's free bytes: those count the room reserved above, never touched.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return false;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
    std::fclose(statm);
    if (!read || resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) <= kKeptResidentBytes)
        return false;
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

} // namespace tarex

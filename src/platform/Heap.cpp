#include "platform/Heap.h"

#include <cstddef> // the C library's own headers, which say whether it is the GNU C library (__GLIBC__)
#if defined(__GLIBC__)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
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
#if defined(MADV_POPULATE_WRITE)
    // The first report after start would otherwise fault in each page of the room it builds in as it
    // goes, the system zeroing every 2 MB page at its first touch (the bulk of the extra time of the
    // first statement after start). Its first kReadyMainHeapBytes are faulted in as if written (what
    // the heap already holds left as it is) on a thread of its own while the program starts; the
    // thread takes nothing from the heap, so it makes no heap of its own.
    static char* roomStart = before;
    static size_t readyBytes = std::min(size_t(after - before), kReadyMainHeapBytes);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        pthread_create(
            &thread, &attributes,
            [](void*) -> void* {
                madvise(roomStart, readyBytes, MADV_POPULATE_WRITE); // refused: faulted in at first touch
                return nullptr;
            },
            nullptr);
        pthread_attr_destroy(&attributes);
    }
#endif
#endif
}

#if defined(__GLIBC__)
namespace {
// Makes `heaps` heaps for threads and touches `bytes` of each, on threads that run at once (a thread
// takes a heap no other running thread holds, a free one first), then frees what they took and
// ends: the heaps wait, with their pages in place, for the next threads that start.
void readyThreadHeaps(int heaps, size_t bytes)
{
    constexpr size_t kBlock = size_t(256) << 10;
    std::mutex mutex;
    std::condition_variable allHave;
    int have = 0;
    std::vector<std::thread> threads;
    threads.reserve(size_t(heaps));
    for (int i = 0; i < heaps; ++i)
        threads.emplace_back([&] {
            std::vector<char*> blocks;
            for (size_t taken = 0; taken < bytes; taken += kBlock)
                if (auto* b = static_cast<char*>(std::malloc(kBlock))) {
                    for (size_t at = 0; at < kBlock; at += 4096)
                        b[at] = 1; // the page in place
                    blocks.push_back(b);
                }
            // Each holds its heap until all have taken theirs, so that none takes another's.
            std::unique_lock<std::mutex> lock(mutex);
            ++have;
            allHave.notify_all();
            allHave.wait(lock, [&] { return have == heaps; });
            lock.unlock();
            for (char* b : blocks)
                std::free(b);
        });
    for (std::thread& t : threads)
        t.join();
}
} // namespace
#endif

void shareHeapAmongThreads(bool share)
{
#if defined(__GLIBC__)
    // The allocator's own bound when not shared: eight heaps a processor.
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    mallopt(M_ARENA_MAX, share ? 1 : int(8 * (processors > 0 ? processors : 1)));
    // With heaps of their own, the first report's readers would otherwise make theirs and fault in
    // each page of them as they read. Made once, on a thread of its own while the user opens a screen;
    // the pages are the ones the readers then build in, so a report holds no more at its peak.
    static std::once_flag readied;
    if (!share)
        std::call_once(readied, [] { std::thread([] { readyThreadHeaps(kReadyThreadHeaps, kReadyThreadHeapBytes); }).detach(); });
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

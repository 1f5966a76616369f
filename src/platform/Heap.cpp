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
#endif
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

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

struct HeapThread::Run {
    std::mutex m;
    std::condition_variable ended;
    bool done = false;
};

namespace {
// A thread kept for works (HeapThread), with the work given to it.
struct KeptThread {
    std::mutex m;
    std::condition_variable given;
    std::function<void()> work;
    std::shared_ptr<HeapThread::Run> run;
};

// The kept threads free for a work. Never destroyed: the threads outlive every static object.
struct KeptThreads {
    std::mutex m;
    std::vector<KeptThread*> idle;
};
KeptThreads& keptThreads()
{
    static auto* kept = new KeptThreads;
    return *kept;
}

// Takes `bytes` of the calling thread's heap and touches each page, then frees them: the heap keeps
// the pages in place for what the thread builds next.
void readyOwnHeap(size_t bytes)
{
#if defined(__GLIBC__)
    constexpr size_t kBlock = size_t(256) << 10;
    std::vector<char*> blocks;
    blocks.reserve(bytes / kBlock + 1);
    for (size_t taken = 0; taken < bytes; taken += kBlock)
        if (auto* b = static_cast<char*>(std::malloc(kBlock))) {
            for (size_t at = 0; at < kBlock; at += 4096)
                b[at] = 1; // the page in place
            blocks.push_back(b);
        }
    for (char* b : blocks)
        std::free(b);
#else
    (void)bytes;
#endif
}

void keepThread(KeptThread* self)
{
    readyOwnHeap(kReadyThreadHeapBytes);
    KeptThreads& kept = keptThreads();
    {
        const std::lock_guard lock(kept.m);
        kept.idle.push_back(self);
    }
    for (;;) {
        std::function<void()> work;
        std::shared_ptr<HeapThread::Run> run;
        {
            std::unique_lock lock(self->m);
            self->given.wait(lock, [self] { return bool(self->work); });
            work = std::exchange(self->work, nullptr);
            run = std::move(self->run);
        }
        work();
        work = nullptr; // what it holds goes before its caller is told
        {
            // Free again before the caller is told, so that its next work finds this thread.
            const std::lock_guard lock(kept.m);
            kept.idle.push_back(self);
        }
        {
            const std::lock_guard lock(run->m);
            run->done = true;
        }
        run->ended.notify_all();
    }
}

// Starts `n` kept threads; those the system refuses are done without.
void startKeptThreads(int n)
{
    for (int i = 0; i < n; ++i) {
        try {
            std::thread([kept = new KeptThread] { keepThread(kept); }).detach();
        } catch (const std::system_error&) {
            return;
        }
    }
}
} // namespace

HeapThread::HeapThread(std::function<void()> work)
{
    KeptThread* kept = nullptr;
    {
        KeptThreads& all = keptThreads();
        const std::lock_guard lock(all.m);
        if (!all.idle.empty()) {
            kept = all.idle.back();
            all.idle.pop_back();
        }
    }
    if (!kept) {
        m_own = std::thread(std::move(work));
        return;
    }
    m_run = std::make_shared<Run>();
    {
        const std::lock_guard lock(kept->m);
        kept->work = std::move(work);
        kept->run = m_run;
    }
    kept->given.notify_one();
}

HeapThread& HeapThread::operator=(HeapThread&& other) noexcept
{
    if (this != &other) {
        if (joinable())
            join();
        m_run = std::move(other.m_run);
        m_own = std::move(other.m_own);
    }
    return *this;
}

HeapThread::~HeapThread()
{
    if (joinable())
        join();
}

void HeapThread::join()
{
    if (m_own.joinable())
        m_own.join();
    if (const std::shared_ptr<Run> run = std::exchange(m_run, nullptr)) {
        std::unique_lock lock(run->m);
        run->ended.wait(lock, [&run] { return run->done; });
    }
}

int HeapThread::keptIdle()
{
    KeptThreads& all = keptThreads();
    const std::lock_guard lock(all.m);
    return int(all.idle.size());
}

void shareHeapAmongThreads(bool share)
{
#if defined(__GLIBC__)
    // The allocator's own bound when not shared: eight heaps a processor.
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    mallopt(M_ARENA_MAX, share ? 1 : int(8 * (processors > 0 ? processors : 1)));
    // With heaps of their own, the first report's readers would otherwise make theirs and fault in
    // each page of them as they read. The kept threads make theirs once, while the user opens a
    // screen; the pages are the ones the readers then build in, so a report holds no more at its peak.
    static std::once_flag readied;
    if (!share)
        std::call_once(readied, [] { startKeptThreads(kReadyThreadHeaps); });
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

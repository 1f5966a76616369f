#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace tarex {

// Sets the C library's memory allocator up for a program whose reports build large short-lived
// structures (lots, sums, a database's page cache), before the program starts a thread. Freshly
// mapped memory costs a page fault per 4 KB page at its first touch, the bulk of a first report's
// time on a virtual machine; so here the main heap reserves its room once, as address space that
// costs nothing until touched, marked for 2 MB pages (one fault where there were 512), blocks up to
// 32 MB come from it rather than from mappings of their own, and what a report frees is kept for the
// next one (the memory rule below) instead of going back to the system at each free.
// The room's first kReadyMainHeapBytes are faulted in beside the program's start, for its first
// report: the program is resident in that much from its start (what a statement of a million
// movements builds on the main heap is about 50 MB).
// Nothing on a system without the GNU C library; a refusal of any step leaves the allocator's own
// behaviour for that step. Called once, first thing in main().
void tuneHeap();
constexpr std::size_t kReadyMainHeapBytes = std::size_t(64) << 20;

// Whether threads that allocate at once share the main heap (and its lock) or each take a heap of its
// own, for the catalogs' back end: shared on a server, where the stock statement's readers wait on the
// server and build little (one heap spared the first statement after start 4,000 page faults and 40%
// of its processor time), own heaps on the embedded database, whose readers build their pages at once
// (on one heap they queued on its lock: the statement took twice its time). Threads that took a heap
// keep it. Called when the firm's back end is known, before its reports start their threads. With
// heaps of their own, the first time, kReadyThreadHeaps threads are started that stay for the
// program's life (HeapThread), each with kReadyThreadHeapBytes of its own heap faulted in beside the
// program's work, for the reports' readers to run on.
void shareHeapAmongThreads(bool share);
constexpr int kReadyThreadHeaps = 4;
// What a reader of a statement of a million movements builds on its heap, its database pages with it.
constexpr std::size_t kReadyThreadHeapBytes = std::size_t(6) << 20;

// A work run beside the caller, on a thread of the few kept with a heap made ready
// (shareHeapAmongThreads) when one of them is free, else on a thread of its own that ends with it.
// A heap readied on a thread that then ended would wait for the next thread to start, and that is as
// often one of the windowing library's as a report's reader: the first report's readers then
// faulted in heaps of their own page by page. The kept threads never end, so their heaps are theirs.
// A work that throws ends the program, as one on a std::thread does.
class HeapThread {
public:
    HeapThread() = default;
    // Throws std::system_error when no thread can be had.
    explicit HeapThread(std::function<void()> work);
    HeapThread(HeapThread&& other) noexcept = default;
    HeapThread& operator=(HeapThread&& other) noexcept;
    // Waits for the work.
    ~HeapThread();
    bool joinable() const { return m_run || m_own.joinable(); }
    // Waits for the work to end.
    void join();
    // The kept threads waiting for a work (for the program's own checks).
    static int keptIdle();

    struct Run;

private:
    std::shared_ptr<Run> m_run; // the work given to a kept thread
    std::thread m_own;
};

// The program's memory rule: what its reports free is kept for the next report while the program is
// resident in at most kKeptResidentBytes. Once no stock report screen has been open for
// kGiveBackAfterMs, and only when the program is resident in more than that, every free page goes
// back to the system (giveBackFreeMemory). A report opened later builds its rows in the pages kept, as
// fast as one opened at once; a program past the bound comes back to what it holds in use.
constexpr std::size_t kKeptResidentBytes = std::size_t(512) << 20;
constexpr int kGiveBackAfterMs = 3000;
// Gives every free page back to the system when the program is resident in more than
// kKeptResidentBytes. True when it gave any back.
bool giveBackFreeMemory();

} // namespace tarex

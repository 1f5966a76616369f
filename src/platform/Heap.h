#pragma once
#include <cstddef>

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
// heaps of their own, the first time, kReadyThreadHeaps heaps for threads are made ready beside the
// program's work, kReadyThreadHeapBytes of each faulted in, for the first report's readers to take.
void shareHeapAmongThreads(bool share);
constexpr int kReadyThreadHeaps = 4;
constexpr std::size_t kReadyThreadHeapBytes = std::size_t(4) << 20;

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

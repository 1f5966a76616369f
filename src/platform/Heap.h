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
// Nothing on a system without the GNU C library; a refusal of any step leaves the allocator's own
// behaviour for that step. Called once, first thing in main().
void tuneHeap();

// The program's memory rule: what its reports free is kept for the next report up to
// kKeptFreeBytes. Once no stock report screen has been open for kGiveBackAfterMs, and only when more
// than that is free, the rest goes back to the system (giveBackFreeMemory). A report opened later
// builds its rows in the pages kept, as fast as one opened at once.
constexpr std::size_t kKeptFreeBytes = std::size_t(384) << 20;
constexpr int kGiveBackAfterMs = 3000;
// Gives the free memory beyond kKeptFreeBytes back to the system when more than that is free: the
// free blocks within the heap, and its free top beyond kKeptFreeBytes. True when it gave any back.
bool giveBackFreeMemory();

} // namespace tarex

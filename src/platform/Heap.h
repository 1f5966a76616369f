#pragma once

namespace tarex {

// Sets the C library's memory allocator up for a program whose reports build large short-lived
// structures (lots, sums, a database's page cache) on several threads, before the program starts a
// thread. Freshly mapped memory costs a page fault per 4 KB page at its first touch, the bulk of a
// first report's time on a virtual machine; so here:
// - every thread allocates from the one main heap, and blocks up to 32 MB come from it too rather
//   than from mappings of their own, so that what a report frees serves the next one;
// - the heap reserves its room once, as address space that costs nothing until touched, marked for
//   2 MB pages (one fault where there were 512), and keeps what it touched for the next report
//   instead of handing it back to the system: the program stays at its largest report's size.
// Nothing on a system without the GNU C library; a refusal of any step leaves the allocator's own
// behaviour for that step. Called once, first thing in main().
void tuneHeap();

} // namespace tarex

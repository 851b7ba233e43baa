#pragma once
// How the process's memory allocator treats memory freed by the application: kept for reuse within
// a bound, rather than handed back to the system at once and faulted in again, page by page, by the
// next open of a project.

namespace platform {

// Sets the allocator's rules for the whole process; called once, at its start, before any thread
// but the caller's exists. Blocks up to 32 MiB (a project's card list, its index and their tables)
// come from the heaps, where a freed one is reused by the next open, instead of from mappings of
// their own that are unmapped on free. The rule is fixed from the start: left to itself, glibc moves
// the threshold after the first large free, so the process's rule hung on what it had freed before.
// The memory kept is bounded by what the heaps held at their largest; free memory at a heap's top
// beyond glibc's default trim threshold (128 KiB, plus the top pad) still goes back at once.
void reuse_freed_memory();

// Hands the whole free pages of every heap back to the system. For after freeing a project:
// blocks are freed into the heap of the thread that made them, and the next open's threads make
// theirs in other heaps, so what one open freed is seldom reused by the next and the process
// would otherwise keep the memory of every project it held. Locks each heap while it runs: call
// it off the UI thread.
void give_back_freed_memory();

}  // namespace platform

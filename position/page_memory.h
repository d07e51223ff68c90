// Big zeroed blocks taken straight from the operating system: the line tables
// and the transposition table, sized when a match starts, never during a
// search. One implementation per system, chosen at compile time: mmap with
// the huge-page advice on Linux, VirtualAlloc on Windows, an aligned heap
// block elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

// Huge-page size on x86-64 Linux: blocks of at least this size start on such
// a boundary, so that the kernel can back all of them with huge pages.
constexpr size_t HUGE_PAGE_BYTES = size_t{1} << 21;

// A zeroed block of bytes (> 0), or nullptr when the system refuses it. Its
// pages are not written yet: each costs a fault when first touched.
void* allocatePages(size_t bytes);
// Returns a block of allocatePages (the same bytes) to the system; nullptr
// is ignored.
void freePages(void* block, size_t bytes);
// Makes the system map every page of the block now, so that the first search
// does not pay for the faults. The contents stay zero.
void touchPages(void* block, size_t bytes);

// The memory this process could ever hold, in bytes: the machine's physical
// memory, read from the system (Linux and Windows), or the address-space
// limit set on the process when that is lower (Linux). 0 where the system
// does not say.
uint64_t machineMemoryBytes();

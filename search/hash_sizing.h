// How big the transposition table may be under the manager's memory limit.
#pragma once

#include <cstddef>
#include <cstdint>

// Kept free under a memory limit for what no table accounts for: the code and
// the libraries mapped into the process (about 6 MiB), the stacks (the input
// thread and the short threads that build the tables at START reserve 2 MiB
// each), the heap of the C library; under Wine, Wine's own DLLs (7 to 13 MiB
// resident more than the Linux build holds).
constexpr uint64_t MEMORY_MARGIN_BYTES = uint64_t{20} << 20;
// Without a memory limit, what the default table keeps the whole process
// under (counted as under a limit): it gives way to the helper threads'
// positions and stacks, from five threads on 20 x 20, and to nothing else.
constexpr uint64_t DEFAULT_PROCESS_BYTES = uint64_t{300} << 20;
// Beyond any table a search could fill (2^30 entries).
constexpr uint64_t MAX_HASH_BYTES = uint64_t{16} << 30;

// Table bytes for a process limit of max_memory bytes (0: no limit) when the
// manager asks for requested bytes (0: the default size) and everything else
// the engine holds takes other_bytes: the largest power of two, at least
// MIN_HASH_BYTES, within the request and within max_memory less other_bytes
// and the margin. 0 when even MIN_HASH_BYTES does not fit under the limit.
size_t hashBytesWithin(uint64_t max_memory, uint64_t requested, size_t other_bytes);

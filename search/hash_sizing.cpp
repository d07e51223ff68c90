// The sizing rule of the transposition table.
#include "search/hash_sizing.h"

#include "search/hash_table.h"

// Doubles up from MIN_HASH_BYTES while the size fits the capped request and the memory limit; 0
// means not even the minimum fits.
size_t hashBytesWithin(uint64_t max_memory, uint64_t requested, size_t other_bytes) {
    uint64_t room = requested == 0 ? DEFAULT_HASH_BYTES : requested;
    if (room > MAX_HASH_BYTES) room = MAX_HASH_BYTES;
    if (max_memory != 0) {
        const uint64_t taken = uint64_t{other_bytes} + MEMORY_MARGIN_BYTES;
        // Passing this test keeps the unsigned subtraction below from wrapping.
        if (max_memory < taken + MIN_HASH_BYTES) return 0;
        if (room > max_memory - taken) room = max_memory - taken;
    }
    // A smaller request still gets this minimum.
    uint64_t bytes = MIN_HASH_BYTES;
    while (bytes <= room / 2) bytes *= 2;
    return static_cast<size_t>(bytes);
}

// The size of the transposition table under a memory limit and a requested
// size, as one table of cases.
#include <gtest/gtest.h>

#include "search/hash_sizing.h"
#include "search/hash_table.h"

namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;
// What START 15 and START 20 hold beside the table: line tables and about a
// Position record.
constexpr size_t TABLES_15 = 8908544 + 3 * MiB;
constexpr size_t TABLES_20 = 142606336 + 3 * MiB;

struct Case {
    const char* name;
    uint64_t max_memory;
    uint64_t requested;
    size_t other;
    size_t bytes;  // 0: not even the smallest table fits
};

const Case kCases[] = {
    {"no limit, no request: the default", 0, 0, TABLES_20, DEFAULT_HASH_BYTES},
    {"a request is rounded down to a power of two", 0, 20 * MiB, TABLES_15, 16 * MiB},
    {"an exact power of two is kept", 0, 256 * MiB, TABLES_15, 256 * MiB},
    {"a tiny request gets the smallest table", 0, 1000, TABLES_15, MiB},
    {"a request beyond any search is capped", 0, uint64_t{1} << 40, 0, MAX_HASH_BYTES},
    {"350 MiB on 15 x 15 leaves the default", 367001600, 0, TABLES_15, DEFAULT_HASH_BYTES},
    {"350 MiB on 20 x 20 leaves the default", 367001600, 0, TABLES_20, DEFAULT_HASH_BYTES},
    {"350 MiB caps a larger request", 367001600, 1024 * MiB, TABLES_15, 256 * MiB},
    {"350 MiB caps a larger request on 20 x 20", 367001600, 1024 * MiB, TABLES_20, 128 * MiB},
    {"64 MiB on 15 x 15", 67108864, 0, TABLES_15, 32 * MiB},
    {"64 MiB on 20 x 20 does not fit", 67108864, 0, TABLES_20, 0},
    {"a limit of 1 byte does not fit", 1, 0, 0, 0},
    {"exactly the margin and 1 MiB fit", MEMORY_MARGIN_BYTES + MiB + 5000, 0, 5000, MiB},
    {"one byte less does not", MEMORY_MARGIN_BYTES + MiB + 4999, 0, 5000, 0},
    {"just under two tables' worth gives one", MEMORY_MARGIN_BYTES + 2 * MiB - 1, 0, 0, MiB},
    {"two tables' worth gives two", MEMORY_MARGIN_BYTES + 2 * MiB, 0, 0, 2 * MiB},
    {"a request below the limit is what counts", 1024 * MiB, 4 * MiB, TABLES_20, 4 * MiB},
    {"a limit beyond any memory", ~uint64_t{0}, 0, TABLES_20, DEFAULT_HASH_BYTES},
};

TEST(HashSizing, LimitRequestAndEverythingElse) {
    for (const Case& c : kCases) EXPECT_EQ(hashBytesWithin(c.max_memory, c.requested, c.other), c.bytes) << c.name;
}

}  // namespace

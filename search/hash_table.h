// Transposition table: 2^k entries of 16 bytes, 2^23 (128 MiB) unless a
// memory setting asks for another size, one entry per slot, addressed by the
// low k bits of the position hash. It is emptied by the new-game reset and
// whenever its size changes.
//
// horizon is absolute (stone count + remaining depth, mod 256): an entry stays
// usable for later positions of the game whose own ply + depth do not exceed
// it, and shallower entries are the first to be replaced.
//
// The searching threads share the table without locks. An entry is two
// 64-bit words written and read one at a time: the data, and the key XOR-ed
// with the data. A read whose words come from two different writes fails the
// key test, so a probe sees a whole entry or none; a lost or mixed write only
// costs a search that entry.
#pragma once

#include <atomic>
#include <cstddef>

#include "position/position.h"

enum Bound : uint8_t {
    BOUND_NONE = 0,   // never written
    BOUND_EXACT = 1,
    BOUND_UPPER = 2,  // no move raised alpha
    BOUND_LOWER = 3,  // a move reached beta
};

// The fields of an entry, packed into its data word.
struct HashData {
    Score score;
    uint8_t horizon;
    uint8_t bound;
    uint16_t best_move;
};
static_assert(sizeof(HashData) == 8);

struct HashEntry {
    std::atomic<uint64_t> check;  // the key XOR data
    std::atomic<uint64_t> data;
};
static_assert(sizeof(HashEntry) == 16);

constexpr size_t DEFAULT_HASH_BYTES = size_t{128} << 20;
constexpr size_t MIN_HASH_BYTES = size_t{1} << 20;

// The table and the mask of its slot bits (entries - 1). Until the first
// clear or resize it is a single entry of static storage.
extern HashEntry* hash_table;
extern uint64_t hash_slot_mask;

// The answer of a probe: found tells whether score is to be returned.
struct HashProbe {
    bool found;
    Score score;
};

// Starts loading the entry of a position that is about to be searched, so
// that its probe does not wait for memory.
inline void prefetchHashEntry(uint64_t key) { __builtin_prefetch(&hash_table[key & hash_slot_mask]); }

// An entry's key and fields as they were stored.
struct HashContents {
    uint64_t key;
    HashData data;
};
HashContents hashContents(const HashEntry& e);

HashProbe probeHash(const Position& pos, int depth, Score alpha, Score beta);
void storeHash(Position& pos, int depth, Score score, uint8_t bound, Cell best_move);
Cell hashMove(const Position& pos);
// Empties the table; the first clear gives a table that was never sized its
// default 128 MiB.
void clearHashTable();

// A new, empty table of the largest power-of-two number of entries within
// bytes (at least MIN_HASH_BYTES), its pages already mapped. Keeps the table
// when it has that size already. False when the system refused the memory:
// the table is then the largest smaller size it would give.
bool resizeHashTable(size_t bytes);
// Memory of the table now (0 before the first clear or resize).
size_t hashTableBytes();

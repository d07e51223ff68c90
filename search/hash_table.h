// Transposition table: 2^23 entries of 16 bytes (128 MiB), one entry per slot,
// addressed by the low 23 bits of the position hash. It lives for the whole
// process and is emptied only by the new-game reset.
//
// horizon is absolute (stone count + remaining depth, mod 256): an entry stays
// usable for later positions of the game whose own ply + depth do not exceed
// it, and shallower entries are the first to be replaced.
#pragma once

#include "position/position.h"

enum Bound : uint8_t {
    BOUND_NONE = 0,   // never written
    BOUND_EXACT = 1,
    BOUND_UPPER = 2,  // no move raised alpha
    BOUND_LOWER = 3,  // a move reached beta
};

struct HashEntry {
    uint64_t key;
    Score score;
    uint8_t horizon;
    uint8_t bound;
    uint16_t best_move;
};
static_assert(sizeof(HashEntry) == 16);

constexpr uint32_t HASH_TABLE_ENTRIES = 1u << 23;
constexpr uint32_t HASH_SLOT_MASK = HASH_TABLE_ENTRIES - 1;

extern HashEntry hash_table[HASH_TABLE_ENTRIES];

// The answer of a probe: found tells whether score is to be returned.
struct HashProbe {
    bool found;
    Score score;
};

// Starts loading the entry of a position that is about to be searched, so
// that its probe does not wait for memory.
inline void prefetchHashEntry(uint64_t key) { __builtin_prefetch(&hash_table[key & HASH_SLOT_MASK]); }

HashProbe probeHash(const Position& pos, int depth, Score alpha, Score beta);
void storeHash(Position& pos, int depth, Score score, uint8_t bound, Cell best_move);
Cell hashMove(const Position& pos);
void clearHashTable();

// Probe, store and clear of the transposition table.
#include "search/hash_table.h"

#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "position/position.h"

// Aligned to huge pages so that the kernel may back it with 2 MiB pages:
// probes land all over the 128 MiB, and small pages would miss the TLB.
alignas(2 * 1024 * 1024) HashEntry hash_table[HASH_TABLE_ENTRIES];

namespace {
// Whether a store has happened since the last clear: clearing an untouched
// table again would be 128 MiB of work for nothing.
bool table_written = false;
bool table_touched = false;
}  // namespace

HashProbe probeHash(const Position& pos, int depth, Score alpha, Score beta) {
    const HashEntry& e = hash_table[pos.hash & HASH_SLOT_MASK];
    if (e.key != pos.hash) return {false, 0};
    // A proven win or loss holds whatever depth it was found at.
    if ((e.score > WIN_THRESHOLD || e.score < -WIN_THRESHOLD) && e.bound == BOUND_EXACT) return {true, e.score};
    if (e.horizon >= pos.ply + depth) {
        if (e.bound == BOUND_EXACT) return {true, e.score};
        if (e.bound == BOUND_UPPER && e.score <= alpha) return {true, alpha};
        if (e.bound == BOUND_LOWER && e.score >= beta) return {true, beta};
    }
    return {false, 0};
}

void storeHash(Position& pos, int depth, Score score, uint8_t bound, Cell best_move) {
    HashEntry& e = hash_table[pos.hash & HASH_SLOT_MASK];
    if (pos.ply + depth < e.horizon) return;
    e.key = pos.hash;
    e.score = score;
    e.horizon = static_cast<uint8_t>((pos.ply + depth) & 0xFF);
    e.bound = bound;
    e.best_move = best_move;
    table_written = true;
}

Cell hashMove(const Position& pos) {
    const HashEntry& e = hash_table[pos.hash & HASH_SLOT_MASK];
    // A never-written entry (bound 0) names no move even for the key 0.
    return e.key == pos.hash && e.bound != BOUND_NONE ? e.best_move : NONE16;
}

void clearHashTable() {
    // The first clear writes every page of the still untouched table, so that
    // the kernel maps and zeroes it here, before "OK", and not page by page
    // inside the first timed search.
    if (table_touched && !table_written) return;
#ifdef __linux__
    if (!table_touched) madvise(hash_table, sizeof hash_table, MADV_HUGEPAGE);
#endif
    table_touched = true;
    std::memset(hash_table, 0, sizeof hash_table);
    table_written = false;
}

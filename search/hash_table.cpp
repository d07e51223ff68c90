// Probe, store and clear of the transposition table.
#include "search/hash_table.h"

#include <cstring>

#include "position/page_memory.h"
#include "position/position.h"

namespace {
HashEntry unsized_entry[1];
size_t table_bytes = 0;  // of the allocated table; 0: unsized_entry
// Whether a store has happened since the last clear: clearing an untouched
// table again would be work for nothing.
bool table_written = false;
}  // namespace

HashEntry* hash_table = unsized_entry;
uint64_t hash_slot_mask = 0;

HashProbe probeHash(const Position& pos, int depth, Score alpha, Score beta) {
    const HashEntry& e = hash_table[pos.hash & hash_slot_mask];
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
    HashEntry& e = hash_table[pos.hash & hash_slot_mask];
    if (pos.ply + depth < e.horizon) return;
    e.key = pos.hash;
    e.score = score;
    e.horizon = static_cast<uint8_t>((pos.ply + depth) & 0xFF);
    e.bound = bound;
    e.best_move = best_move;
    table_written = true;
}

Cell hashMove(const Position& pos) {
    const HashEntry& e = hash_table[pos.hash & hash_slot_mask];
    // A never-written entry (bound 0) names no move even for the key 0.
    return e.key == pos.hash && e.bound != BOUND_NONE ? e.best_move : NONE16;
}

void clearHashTable() {
    if (table_bytes == 0) {
        resizeHashTable(DEFAULT_HASH_BYTES);
        return;
    }
    if (!table_written) return;
    std::memset(hash_table, 0, table_bytes);
    table_written = false;
}

namespace {

size_t powerOfTwoWithin(size_t bytes) {
    size_t size = MIN_HASH_BYTES;
    while (size <= bytes / 2) size *= 2;
    return size;
}

}  // namespace

bool resizeHashTable(size_t bytes) {
    size_t size = powerOfTwoWithin(bytes);
    if (size == table_bytes) return true;
    // The old table goes first, so that the process never holds both.
    if (table_bytes != 0) freePages(hash_table, table_bytes);
    hash_table = unsized_entry;
    hash_slot_mask = 0;
    table_bytes = 0;
    table_written = false;
    const size_t wanted = size;
    void* block = nullptr;
    for (; size >= MIN_HASH_BYTES; size /= 2)
        if ((block = allocatePages(size)) != nullptr) break;
    if (!block) return false;
    // Mapping and zeroing every page here, not inside the first timed search.
    touchPages(block, size);
    hash_table = static_cast<HashEntry*>(block);
    hash_slot_mask = size / sizeof(HashEntry) - 1;
    table_bytes = size;
    return size == wanted;
}

size_t hashTableBytes() { return table_bytes; }

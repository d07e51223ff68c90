// Probe, store and clear of the transposition table.
#include "search/hash_table.h"

#include <cstring>
#include <bit>

#include "position/page_memory.h"
#include "position/position.h"

namespace {
HashEntry unsized_entry[1];
size_t table_bytes = 0;  // of the allocated table; 0: unsized_entry
// Whether a store has happened since the last clear: clearing an untouched
// table again would be work for nothing. Every searching thread may raise
// it; it is written only while it is low, so that it stays a read-shared
// cache line.
std::atomic<bool> table_written = false;

// The entry of key as one read of each word: found when they belong together.
struct Slot {
    bool found;
    HashData data;
};

HashData unpack(uint64_t word) { return std::bit_cast<HashData>(word); }

Slot readSlot(const HashEntry& e, uint64_t key) {
    const uint64_t data = e.data.load(std::memory_order_relaxed);
    const uint64_t check = e.check.load(std::memory_order_relaxed);
    return {(check ^ data) == key, unpack(data)};
}

}  // namespace

HashEntry* hash_table = unsized_entry;
uint64_t hash_slot_mask = 0;

HashContents hashContents(const HashEntry& e) {
    const uint64_t data = e.data.load(std::memory_order_relaxed);
    return {e.check.load(std::memory_order_relaxed) ^ data, unpack(data)};
}

HashProbe probeHash(const Position& pos, int depth, Score alpha, Score beta) {
    const Slot slot = readSlot(hash_table[pos.hash & hash_slot_mask], pos.hash);
    if (!slot.found) return {false, 0};
    const HashData& e = slot.data;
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
    const HashData old = unpack(e.data.load(std::memory_order_relaxed));
    if (pos.ply + depth < old.horizon) return;
    const HashData d{score, static_cast<uint8_t>((pos.ply + depth) & 0xFF), bound, best_move};
    const uint64_t data = std::bit_cast<uint64_t>(d);
    e.data.store(data, std::memory_order_relaxed);
    e.check.store(pos.hash ^ data, std::memory_order_relaxed);
    if (!table_written.load(std::memory_order_relaxed)) table_written.store(true, std::memory_order_relaxed);
}

Cell hashMove(const Position& pos) {
    const Slot slot = readSlot(hash_table[pos.hash & hash_slot_mask], pos.hash);
    // A never-written entry (bound 0) names no move even for the key 0.
    return slot.found && slot.data.bound != BOUND_NONE ? slot.data.best_move : NONE16;
}

void clearHashTable() {
    if (table_bytes == 0) {
        resizeHashTable(DEFAULT_HASH_BYTES);
        return;
    }
    if (!table_written.load()) return;
    // No search runs now: the threads that searched have reported back.
    std::memset(static_cast<void*>(hash_table), 0, table_bytes);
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

// The start of a match, the new-game reset and the memory settings.
#include "protocol/match_settings.h"

#include <cstdio>
#include <cstring>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "position/page_memory.h"
#include "position/position.h"
#include "protocol/protocol_loop.h"
#include "search/decision.h"
#include "search/hash_sizing.h"
#include "search/hash_table.h"
#include "search/root_threat_checks.h"
#include "search/swap2.h"

uint64_t max_memory = 0;
uint64_t hash_request = 0;
uint32_t thread_request = 1;
uint64_t hash_ceiling = MAX_HASH_BYTES;
bool memory_warned = false;
bool time_left_given = false;

namespace {

uint64_t cut_warned_for = 0;  // the hash_size request whose cut the MESSAGE has named

// Everything but the transposition table and the margin: the line tables of
// the board, the game's position, the helper threads' positions and stacks.
size_t bytesBesideTheTable(uint32_t threads) {
    return lineTableBytes() + sizeof(Position) + searchThreadBytesFor(threads);
}

void fitMemory() {
    // A size request is outside input: never more than the machine can hold.
    const uint64_t machine = machineMemoryBytes();
    uint64_t ceiling = hash_ceiling;
    if (machine != 0 && machine / 2 < ceiling) ceiling = machine / 2;
    const uint64_t asked = hash_request == 0 ? DEFAULT_HASH_BYTES : hash_request;
    const uint64_t requested = asked < ceiling ? asked : ceiling;
    const uint64_t limit = max_memory != 0 ? max_memory : hash_request == 0 ? DEFAULT_PROCESS_BYTES : 0;
    uint32_t threads = thread_request;
    size_t bytes = hashBytesWithin(limit, requested, bytesBesideTheTable(threads));
    while (bytes == 0 && max_memory != 0 && threads > 1)
        bytes = hashBytesWithin(limit, requested, bytesBesideTheTable(--threads));
    const size_t table = bytes == 0 ? MIN_HASH_BYTES : bytes;
    // What shrinks gives its memory back before what grows takes it, so that
    // the two never exceed the limit together.
    if (table <= hashTableBytes()) resizeHashTable(table);
    limits.threads = prepareSearchThreads(threads);
    resizeHashTable(table);

    if (max_memory != 0 && (bytes == 0 || threads < thread_request) && !memory_warned) {
        std::fprintf(message_out,
                     "MESSAGE memory limit below what the engine needs: playing with a %zu MiB hash table and %u "
                     "of %u threads\n",
                     hashTableBytes() >> 20, limits.threads, thread_request);
        memory_warned = true;
    }
    if (hash_request != 0 && requested < hash_request && cut_warned_for != hash_request) {
        std::fprintf(message_out, "MESSAGE hash_size beyond what this machine holds: the table gets %zu MiB\n",
                     hashTableBytes() >> 20);
        cut_warned_for = hash_request;
    }
}

}  // namespace

void fitHashToMemory() {
    // Before the first START the settings are only kept: START applies them.
    if (gamePosition().size != 0) fitMemory();
}

// Every table is built here, in this order, and nowhere else before play.
void startMatch(Position& pos, uint16_t size) {
    buildCellMaps();
    buildNeighbourTables();
    // Under a limit the table and the helpers give their memory back before
    // the line tables of a larger board take theirs, so that they never
    // exceed it together.
    if (max_memory != 0 && size != pos.size && pos.size != 0) {
        resizeHashTable(MIN_HASH_BYTES);
        limits.threads = prepareSearchThreads(1);
    }
    // Sized by the board; a repeated START finds them already built.
    prepareLineTables(0, size);
    fitMemory();
    loadDefaultParams();
    resetSwap2Proposals();
    resetGame(pos, 0, size);
    startGameClock();
}

void startGameClock() {
    time_left = timeout_match;
    time_left_given = false;
}

void resetGame(Position& pos, uint16_t rule, uint16_t size) {
    // Every slot is written at its own ply, and only once a make has reached
    // it, so the slots above the deepest ply reached (or set) since the last
    // reset are still clean: a game and its searches dirty a few dozen of
    // the 401, and clearing all the move lists costs more than the rest of
    // a reset.
    const int dirty = 1 + (pos.deepest_ply > pos.ply ? pos.deepest_ply : pos.ply);
    const int slots = dirty < PLY_SLOTS ? dirty : PLY_SLOTS;
    std::memset(pos.threat_counters, 0, slots * sizeof pos.threat_counters[0]);
    for (int p = 0; p < slots; ++p) clear(pos.move_list[p]);
    pos.deepest_ply = 0;
    pos.rule = rule;
    pos.size = size;
    pos.ply = 0;
    pos.hash = 0;
    pos.search_aborted = 0;
    pos.threat_timed_out = 0;
    pos.threat_deadline_ms = INT64_MAX;
    pos.first_colour = 1;
    pos.side_to_move = 1;
    std::memset(pos.board, 0, sizeof pos.board);
    std::memset(pos.line_stones, 0, sizeof pos.line_stones);
    std::memset(pos.last_move_delta, 0, sizeof pos.last_move_delta);
    clear(pos.played);
    clear(pos.threat_stones[0]);
    clear(pos.threat_stones[1]);
    clearHashTable();
    clear(pos.candidates);
    std::memset(pos.cell_masks, 0, sizeof pos.cell_masks);
    pos.mask_undo_count = 0;
    pos.node_undo_count = 0;
    pos.candidates_ply = 0;
    pos.full_ply = 0;
}

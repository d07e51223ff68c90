// The start of a match, the new-game reset and the memory settings.
#include "protocol/match_settings.h"

#include <cstdio>
#include <cstring>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "position/position.h"
#include "search/decision.h"
#include "search/hash_sizing.h"
#include "search/hash_table.h"
#include "search/root_threat_checks.h"
#include "search/swap2.h"

uint64_t max_memory = 0;
uint64_t hash_request = 0;
uint64_t hash_ceiling = MAX_HASH_BYTES;
bool memory_warned = false;

namespace {

// Everything but the transposition table and the margin: the line tables of
// the board, the game's position, the helper threads' positions and stacks.
size_t bytesBesideTheTable() {
    return lineTableBytes() + sizeof(Position) + searchThreadBytes();
}

}  // namespace

void fitHashToMemory() {
    uint64_t requested = hash_request == 0 ? DEFAULT_HASH_BYTES : hash_request;
    if (requested > hash_ceiling) requested = hash_ceiling;
    const size_t bytes = hashBytesWithin(max_memory, requested, bytesBesideTheTable());
    resizeHashTable(bytes == 0 ? MIN_HASH_BYTES : bytes);
    if (bytes != 0 || memory_warned) return;
    std::fprintf(message_out, "MESSAGE memory limit below what the engine needs: playing with a 1 MiB hash table\n");
    memory_warned = true;
}

// Every table is built here, in this order, and nowhere else before play.
void startMatch(Position& pos, uint16_t size) {
    buildCellMaps();
    buildNeighbourTables();
    // Under a limit the table gives its memory back before the line tables
    // of a larger board take theirs, so that the two never exceed it together.
    if (max_memory != 0 && size != pos.size) resizeHashTable(MIN_HASH_BYTES);
    // Sized by the board; a repeated START finds them already built.
    prepareLineTables(0, size);
    fitHashToMemory();
    loadDefaultParams();
    resetSwap2Proposals();
    resetGame(pos, 0, size);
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

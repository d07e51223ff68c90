// The start of a match and the new-game reset.
#include "protocol/match_settings.h"

#include <cstring>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "position/position.h"
#include "search/hash_table.h"

// Every table is built here, in this order, and nowhere else before play.
void startMatch(Position& pos, uint16_t size) {
    buildCellMaps();
    buildNeighbourTables();
    // Free-style tables for every length whatever the size; a repeated START
    // finds them already built.
    ensureFreestyleTables();
    ensureLineTables(0, 20);
    loadDefaultParams();
    resetGame(pos, 0, size);
}

void resetGame(Position& pos, uint16_t rule, uint16_t size) {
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
    std::memset(pos.threat_counters, 0, sizeof pos.threat_counters);
    for (int p = 0; p < PLY_SLOTS; ++p) {
        clear(pos.candidates[p]);
        clear(pos.move_list[p]);
    }
    std::memset(pos.cell_masks, 0, sizeof pos.cell_masks);
    if (size != 15 && size != 20) return;
    const LineCoords& g = lineCoordsFor(size);
    for (int cell = 0; cell < size * size; ++cell)
        for (int d = 0; d < 4; ++d) {
            const LineSpan whole = {g.line_first[d][cell], lineLast(g, d, cell)};
            pos.line_span[cell][d][0] = whole;
            pos.line_span[cell][d][1] = whole;
        }
}

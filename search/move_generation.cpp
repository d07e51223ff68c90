// restrictToThreatReplies and generateMoves.
#include "search/move_generation.h"

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "patterns/threat_bookkeeping.h"
#include "position/position.h"
#include "search/evaluation.h"
#include "search/hash_table.h"
#include "search/search_settings.h"
#include "threats/threat_moves.h"

void sortScoredCells(ScoredCell* cells, int count) { stableSortByScore(cells, count); }

bool restrictToThreatReplies(Position& pos, Colour a) {
    const Colour o = opp(a);
    const int8_t* theirs = pos.threat_counters[pos.ply][o - 1];
    CellList& list = pos.move_list[pos.ply];
    const CellList& candidates = pos.candidates;
    if (theirs[FOUR] > 0 && isCaroRule(pos.rule)) {
        // Under caro every cell that stops the fours; where none does, one
        // block for the search to see the loss.
        const CaroFourReplies replies = caroFourReplies(pos, o);
        for (int i = 0; i < replies.count; ++i) pushBack(list, replies.cells[i]);
        if (replies.count == 0 && replies.first_win != NONE16) pushBack(list, replies.first_win);
        if (list.count > 0) return true;
    } else if (theirs[FOUR] > 0) {
        // One block suffices to search: a second four is already lost.
        const Cell block = firstFiveCell(pos, o);
        if (block != NONE16) {
            pushBack(list, block);
            return true;
        }
    }
    if (theirs[OPEN_THREE_WIDE] + theirs[OPEN_THREE_NARROW] > 0) {
        FOR_EACH_CELL(e, candidates) {
            if (isKeyCell(pos, e, o, THREE_DEFENCE_CELL) || isKeyCell(pos, e, a, FOUR_CELL)) pushBack(list, e);
        }
        return true;
    }
    return false;
}

void keepBestMoves(Position& pos, ScoredCell* scored, int count) {
    CellList& list = pos.move_list[pos.ply];
    sortScoredCells(scored, count);
    const int keep = count < params.node_move_limit ? count : params.node_move_limit;
    for (int i = 0; i < keep; ++i) pushBack(list, scored[i].cell);

    // The table's best move is searched first, kept or not.
    const Cell h = hashMove(pos);
    if (h < MAX_CELLS && h < pos.size * pos.size && pos.board[h] == 0) {
        remove(list, h);
        pushFront(list, h);
    }
}

void generateMoves(Position& pos, Colour a) {
    // Each candidate is scored as evaluate would score it after the light
    // make, from the counters that make would leave, without making it.
    generateScoredMoves(pos, a, [](Position& p, Cell m, Colour c) {
        int8_t after[2][PATTERN_KIND_COUNT];
        countersAfter(p, m, c, after);
        return evaluateCounters(after, c);
    });
}

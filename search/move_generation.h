// Which moves an alpha-beta node searches and in which order.
#pragma once

#include "position/position.h"

// When the opponent of colour threatens (a four, or a live three), fills the
// empty current move_list with the replies and returns true (possibly with no
// cell); otherwise returns false and leaves the list alone.
bool restrictToThreatReplies(Position& pos, Colour colour);

// Fills the current move_list: the threat replies, or else the candidates
// ordered by the evaluation after each move, capped at node_move_limit, with
// the hash move in front.
void generateMoves(Position& pos, Colour colour);

struct ScoredCell {
    Cell cell;
    Score score;
};

// What generateMoves does, with the candidates ordered by
// score(pos, cell, colour), highest first (a template, so that each
// search's scoring is inlined in its loop).
template <typename CellScore>
void generateScoredMoves(Position& pos, Colour colour, CellScore score);
// Stable insertion sort of {cell, score} records, highest score first:
// equal scores keep their order, so among equals the earlier one is played.
template <typename Scored>
void stableSortByScore(Scored* records, int count) {
    for (int i = 1; i < count; ++i) {
        const Scored moving = records[i];
        int j = i;
        while (j > 0 && records[j - 1].score < moving.score) {
            records[j] = records[j - 1];
            --j;
        }
        records[j] = moving;
    }
}

void sortScoredCells(ScoredCell* cells, int count);

// The list kept after sorting: the best node_move_limit cells, then the
// table's best move in front, kept or not.
void keepBestMoves(Position& pos, ScoredCell* scored, int count);

template <typename CellScore>
void generateScoredMoves(Position& pos, Colour colour, CellScore score) {
    CellList& list = pos.move_list[pos.ply];
    // Off the board the nodes stay as the new-game reset left them.
    clearCells(list, pos.size * pos.size);
    if (restrictToThreatReplies(pos, colour)) return;
    ScoredCell scored[MAX_CELLS];
    int count = 0;
    FOR_EACH_CELL(m, pos.candidates) scored[count++] = {m, score(pos, m, colour)};
    keepBestMoves(pos, scored, count);
}

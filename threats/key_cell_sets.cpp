// The listing of a key-cell set in the candidates' order.
#include "threats/key_cell_sets.h"

#include <bit>

#include "patterns/candidate_order.h"

void addInCandidateOrder(const Position& pos, const CellSet& set, ThreatMoves& moves) {
    // Rank above the cell: ranks differ from cell to cell, so the order is
    // the ranks' alone.
    uint64_t keyed[MAX_CELLS];
    int count = 0;
    for (int w = 0; w < (MAX_CELLS + 63) / 64; ++w)
        for (uint64_t left = set.words[w]; left; left &= left - 1) {
            const Cell e = static_cast<Cell>(64 * w + std::countr_zero(left));
            if (pos.board[e] != 0) continue;
            const uint32_t rank = candidateRank(pos, e);
            if (rank != 0) keyed[count++] = uint64_t{rank} << 16 | e;
        }
    // Largest first, by insertion: a set holds a few cells.
    for (int i = 1; i < count; ++i) {
        const uint64_t key = keyed[i];
        int j = i;
        for (; j > 0 && keyed[j - 1] < key; --j) keyed[j] = keyed[j - 1];
        keyed[j] = key;
    }
    for (int i = 0; i < count; ++i) addMove(moves, static_cast<Cell>(keyed[i] & 0xFFFF));
}

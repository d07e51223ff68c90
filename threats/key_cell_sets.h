// Sets of the cells that are key cells of one kind for one colour, which a
// threat search carries from node to node instead of walking the candidate
// list for them; and their listing in the candidates' order.
//
// A full make logs every mask it changes (the unmake writes them back), so
// between a node and one of its ancestors only the cells logged by the makes
// in between can have changed: a set known at the ancestor is brought to the
// node by looking at those cells again.
#pragma once

#include <bit>
#include <cstring>

#include "patterns/threat_bookkeeping.h"
#include "position/position.h"
#include "threats/threat_moves.h"

struct CellSet {
    uint64_t words[(MAX_CELLS + 63) / 64];
};

inline void clearSet(CellSet& set) { std::memset(set.words, 0, sizeof set.words); }

// set := the key cells of key_kind for colour anywhere on the board.
inline void collectKeyCells(const Position& pos, Colour colour, int key_kind, CellSet& set) {
    clearSet(set);
    const uint64_t bits = keyBits(colour, key_kind);
    for (int e = 0; e < pos.size * pos.size; ++e)
        if (pos.cell_masks[e] & bits) set.words[e >> 6] |= uint64_t{1} << (e & 63);
}

// Brings set, the key cells of key_kind for colour at the ancestor of ply
// since on the current line, to the current node: every cell whose mask the
// full makes above that ply changed is looked at again. Those makes must
// have been made after the search began (their log records are its own).
inline void recheckChangedCells(const Position& pos, int since, Colour colour, int key_kind, CellSet& set) {
    const uint64_t bits = keyBits(colour, key_kind);
    for (int i = pos.undo_marks[since + 1].masks; i < pos.mask_undo_count; ++i) {
        const Cell e = pos.mask_undo[i].cell;
        const uint64_t bit = uint64_t{1} << (e & 63);
        // Without a branch: which way a cell goes is hard to foresee.
        const uint64_t marked = (pos.cell_masks[e] & bits) != 0 ? bit : 0;
        set.words[e >> 6] = (set.words[e >> 6] & ~bit) | marked;
    }
}

// Adds the cells of set that the candidate list holds to moves, in the
// list's order, as a walk of the list would. Out of line: its sort keys
// would otherwise sit in every frame of the recursive searches.
void addInCandidateOrder(const Position& pos, const CellSet& set, ThreatMoves& moves);

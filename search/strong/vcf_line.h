// The cells a VCF's line runs through, for answering a threatened node
// without asking the VCF again after every quiet move.
#pragma once

#include "position/position.h"

// Up to this many cells: six fours, their blocks and the last four's five
// cells; the blocks (and a block Renju forbids) are listed again apart.
constexpr int VCF_LINE_CELLS = 24;
struct VcfLine {
    int count, block_count;
    Cell cells[VCF_LINE_CELLS];
    Cell blocks[VCF_LINE_CELLS];
};

// Follows the VCF of attacker (to move in the position reached by full
// makes, within depth plies) four by four, each four answered by its block,
// and lists every cell played on the way and the five cells of the four that
// ends it. A stone of the other side elsewhere leaves that line standing
// (but for a four the other side gains from it on a block). False, with the
// position unchanged, when no such line is found: the VCF fails, its moves
// are not all fours, caro's several blocks, or the budget ran out (then
// pos.search_aborted is set).
bool followVcfLine(Position& pos, Colour attacker, int depth, VcfLine& line);

// Whether a stone on cell can share a row of five with one of the blocks:
// only such a stone can give the other side a four on a block.
bool nearBlock(const Position& pos, const VcfLine& line, Cell cell);

inline bool onLine(const VcfLine& line, Cell cell) {
    for (int i = 0; i < line.count; ++i)
        if (line.cells[i] == cell) return true;
    return false;
}

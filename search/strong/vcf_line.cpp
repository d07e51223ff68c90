// followVcfLine.
#include "search/strong/vcf_line.h"

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "threats/renju_foul.h"
#include "threats/threat_moves.h"
#include "threats/vcf.h"

namespace {

// False when the list is full: a line not listed whole is no line.
bool addCell(VcfLine& line, Cell cell) {
    if (onLine(line, cell)) return true;
    if (line.count == VCF_LINE_CELLS) return false;
    line.cells[line.count++] = cell;
    return true;
}

// The empty ends of the rows of four or more through cell (an open four's
// two five cells, which the key-cell masks do not mark).
bool addRowEnds(const Position& pos, Cell cell, Colour colour, VcfLine& line) {
    static constexpr int STEPS[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    const int x = cell % pos.size, y = cell / pos.size;
    bool whole = true;
    for (const auto& s : STEPS) {
        // The cell k steps along the row (-1 off the board).
        const auto along = [&](int k) { return boardCellAt(pos.size, x + k * s[0], y + k * s[1]); };
        const auto own = [&](int k) { return along(k) >= 0 && pos.board[along(k)] == colour; };
        int lo = 0, hi = 0;
        while (lo < 4 && own(-(lo + 1))) ++lo;
        while (hi < 4 && own(hi + 1)) ++hi;
        if (lo + hi + 1 < 4) continue;
        for (const int e : {along(-(lo + 1)), along(hi + 1)})
            if (e >= 0 && pos.board[e] == 0) whole = whole && addCell(line, static_cast<Cell>(e));
    }
    return whole;
}

}  // namespace

bool nearBlock(const Position& pos, const VcfLine& line, Cell cell) {
    const int x = cell % pos.size, y = cell / pos.size;
    for (int i = 0; i < line.block_count; ++i) {
        const int dx = line.blocks[i] % pos.size - x, dy = line.blocks[i] / pos.size - y;
        const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        if ((ax == 0 || ay == 0 || ax == ay) && ax <= 4 && ay <= 4) return true;
    }
    return false;
}

bool followVcfLine(Position& pos, Colour attacker, int depth, VcfLine& line) {
    line.count = line.block_count = 0;
    if (isCaroRule(pos.rule)) return false;
    const Colour defender = opp(attacker);
    const BoardGeometry& geo = geometryFor(pos.size);
    int made = 0;
    bool found = false, whole = true;
    for (int d = depth; d > 0; d -= 2) {
        Cell four = NONE16;
        const Score v = searchVcf(pos, d, attacker, attacker, four, -SCORE_INF, SCORE_INF, true);
        if (pos.threat_timed_out) pos.search_aborted = 1;
        if (pos.search_aborted || v <= WIN_THRESHOLD || four >= MAX_CELLS) break;
        whole = whole && addCell(line, four);
        makeMove(pos, four, attacker);
        ++made;
        // Its five cells: two or more end the line; one is blocked, unless
        // under Renju the block is a foul of the first player.
        Cell block = NONE16;
        int fives = 0;
        for (int i = 0; i < geo.star4_within4[four]; ++i) {
            const Cell e = geo.star4[four][i];
            if (!isKeyCell(pos, e, attacker, FIVE_CELL)) continue;
            whole = whole && addCell(line, e);
            block = e;
            ++fives;
        }
        if (pos.threat_counters[pos.ply][attacker - 1][OPEN_FOUR] > 0) {
            found = true;
            whole = whole && addRowEnds(pos, four, attacker, line);
            break;
        }
        if (fives == 0) break;
        if (line.block_count == VCF_LINE_CELLS) whole = false;
        else line.blocks[line.block_count++] = block;
        if (fives >= 2 || (pos.rule == 4 && defender == pos.first_colour && isRenjuFoul(pos, block))) {
            found = true;
            break;
        }
        whole = whole && addCell(line, block);
        makeMove(pos, block, defender);
        ++made;
    }
    for (; made > 0; --made) unmakeMove(pos);
    return found && whole;
}

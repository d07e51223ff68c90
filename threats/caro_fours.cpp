// The board reading of caro fours.
#include "threats/caro_fours.h"

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "patterns/threat_bookkeeping.h"
#include "position/position.h"

namespace {

constexpr int DX[4] = {1, 0, 1, -1};  // the directions of patterns/geometry.h
constexpr int DY[4] = {0, 1, 1, 1};

// The row a stone of colour on the empty cell would stand in along d.
struct Row {
    int count;      // its stones, the new one counted
    int blocked;    // its ends on a stone of the other colour (the edge is none)
    Cell open_end;  // with one end blocked, the other end if it is an empty cell
};

Row rowThrough(const Position& pos, Cell cell, Colour colour, int d) {
    const int n = pos.size, x0 = cell % n, y0 = cell / n;
    Row row{1, 0, NONE16};
    Cell empty_end = NONE16;
    for (int s = -1; s <= 1; s += 2) {
        int x = x0 + s * DX[d], y = y0 + s * DY[d];
        while (x >= 0 && y >= 0 && x < n && y < n && pos.board[x + y * n] == colour) {
            ++row.count;
            x += s * DX[d];
            y += s * DY[d];
        }
        if (x < 0 || y < 0 || x >= n || y >= n) continue;  // the edge is no block
        const Cell end = static_cast<Cell>(x + y * n);
        if (pos.board[end] == 0)
            empty_end = end;
        else
            ++row.blocked;
    }
    if (row.blocked == 1) row.open_end = empty_end;
    return row;
}

bool rowWins(uint16_t rule, const Row& row) {
    if (row.count > 5) return rule == 8;
    return row.count == 5 && row.blocked < 2;
}

// The cells that stop the win on the empty cell: the cell itself and, when
// it wins along one line only with a row of five blocked at one end, that
// row's other end. Returns how many (0 when the cell does not win).
int stopsOf(const Position& pos, Cell cell, Colour colour, Cell (&stops)[2]) {
    int lines = 0;
    Cell far_end = NONE16;
    for (int d = 0; d < 4; ++d) {
        const Row row = rowThrough(pos, cell, colour, d);
        if (!rowWins(pos.rule, row)) continue;
        ++lines;
        far_end = row.count == 5 ? row.open_end : NONE16;
    }
    if (lines == 0) return 0;
    stops[0] = cell;
    if (lines > 1 || far_end == NONE16) return 1;
    stops[1] = far_end;
    return 2;
}

}  // namespace

bool caroStoneWins(const Position& pos, Cell cell, Colour colour) {
    for (int d = 0; d < 4; ++d)
        if (rowWins(pos.rule, rowThrough(pos, cell, colour, d))) return true;
    return false;
}

CaroFourReplies caroFourReplies(Position& pos, Colour colour) {
    CaroFourReplies r{0, NONE16, 0, {NONE16, NONE16}};
    const int n = pos.size;
    uint64_t seen[(MAX_CELLS + 63) / 64] = {};
    bool first = true;
    // Counts the empty cell f once if colour wins there, keeping the stops
    // of every win so far that stop this one too.
    const auto consider = [&](Cell f) {
        if (pos.board[f] != 0 || (seen[f >> 6] >> (f & 63) & 1)) return;
        Cell stops[2] = {NONE16, NONE16};
        const int count = stopsOf(pos, f, colour, stops);
        if (count == 0) return;
        seen[f >> 6] |= uint64_t{1} << (f & 63);
        if (r.wins++ == 0) r.first_win = f;
        if (first) {
            r.count = count;
            r.cells[0] = stops[0];
            r.cells[1] = stops[1];
            first = false;
            return;
        }
        int kept = 0;
        for (int i = 0; i < r.count; ++i)
            if (r.cells[i] == stops[0] || (count == 2 && r.cells[i] == stops[1])) r.cells[kept++] = r.cells[i];
        r.count = kept;
    };
    const CellList& candidates = currentCandidates(pos);
    if (pos.threat_counters[pos.ply][colour - 1][OPEN_FOUR] > 0) {
        // An open four marks no five cell: every candidate is tried.
        FOR_EACH_CELL(e, candidates) consider(e);
        return r;
    }
    // Otherwise the cells where colour wins lie on the lines of its five
    // cells, at most five steps from one.
    FOR_EACH_CELL(e, candidates) {
        const uint64_t bits = (pos.cell_masks[e] & keyBits(colour, FIVE_CELL)) >> (32 * (colour - 1) + 4 * FIVE_CELL);
        if (bits == 0) continue;
        const int x0 = e % n, y0 = e / n;
        for (int d = 0; d < 4; ++d) {
            if (!(bits >> d & 1)) continue;
            for (int k = -5; k <= 5; ++k) {
                const int x = x0 + k * DX[d], y = y0 + k * DY[d];
                if (x >= 0 && y >= 0 && x < n && y < n) consider(static_cast<Cell>(x + y * n));
            }
        }
    }
    return r;
}

Cell caroStraightFourCell(Position& pos, Colour colour) {
    for (int e = 0; e < pos.size * pos.size; ++e) {
        const Cell c = static_cast<Cell>(e);
        if (pos.board[c] != 0 || !isKeyCell(pos, c, colour, THREE_DEFENCE_CELL)) continue;
        makeMove(pos, c, colour);
        const CaroFourReplies replies = caroFourReplies(pos, colour);
        unmakeMove(pos);
        if (replies.wins > 0 && replies.count == 0) return c;
    }
    return NONE16;
}

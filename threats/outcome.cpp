// findForcedMove (checkOutcome is inline in the header).
#include "threats/outcome.h"

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/position.h"
#include "threats/caro_fours.h"
#include "threats/renju_foul.h"
#include "threats/threat_moves.h"

bool sound_threats = true;

namespace {

// Walks the current candidates and returns the first cell whose light trial
// for colour passes test (read on the delta), or NONE16.
template <typename Test>
Cell firstPassingTrial(Position& pos, Colour colour, Test test) {
    const CellList& candidates = currentCandidates(pos);
    FOR_EACH_CELL(e, candidates) {
        makeLight(pos, e, colour);
        const bool passes = test(pos.last_move_delta);
        unmakeLight(pos);
        if (passes) return e;
    }
    return NONE16;
}

}  // namespace

bool findForcedMove(Position& pos, Colour a) {
    const Colour o = opp(a);
    const int ai = a - 1, oi = o - 1;
    const int8_t (*t)[PATTERN_KIND_COUNT] = pos.threat_counters[pos.ply];
    // Read before any trial: the trials overwrite the slot above, not this one.
    const bool own_four = t[ai][OPEN_FOUR] > 0 || t[ai][FOUR] > 0;
    const bool their_open_four = t[oi][OPEN_FOUR] > 0;
    const bool own_three = t[ai][OPEN_THREE_WIDE] + t[ai][OPEN_THREE_NARROW] > 0 && t[oi][FOUR] == 0;
    const bool renju_first = pos.rule == 4 && a == pos.first_colour;

    Cell found = NONE16;
    if (own_four) found = firstPassingTrial(pos, a, [&](const int8_t (*d)[PATTERN_KIND_COUNT]) { return d[ai][FIVE] > 0; });
    if (found == NONE16 && their_open_four)
        found = firstPassingTrial(pos, a, [&](const int8_t (*d)[PATTERN_KIND_COUNT]) { return d[oi][OPEN_FOUR] < 0; });
    if (found == NONE16 && own_three && sound_threats && exactThrees(pos, a)) {
        // The rows counted on the board, in the candidates' order.
        const CellList& candidates = currentCandidates(pos);
        FOR_EACH_CELL(e, candidates) {
            if (pos.board[e] == 0 && makesStraightFour(pos, e, a)) {
                found = e;
                break;
            }
        }
    } else if (found == NONE16 && own_three)
        found = firstPassingTrial(pos, a, [&](const int8_t (*d)[PATTERN_KIND_COUNT]) {
            // The first player under Renju may not make a four-four on the way.
            if (renju_first) return d[ai][OPEN_FOUR] == 1 && d[ai][FOUR] == 0;
            return d[ai][OPEN_FOUR] > 0;
        });
    if (found == NONE16) return false;
    pushBack(pos.move_list[pos.ply], found);
    return true;
}

namespace {

// Whether a stone of colour that completes a row of n wins: exactly five
// under rule 1 and for the first player under Renju.
bool winsWithRow(const Position& pos, Colour colour, int n) {
    const bool exact = pos.rule == 1 || (pos.rule == 4 && colour == pos.first_colour);
    return exact ? n == 5 : n >= 5;
}

// What a stone of colour on cell (already on the board) leaves on its four
// lines, read from the board: the cells where colour would then win with
// five (with no four of colour before the stone, every one lies on these
// lines within four steps), whether one line holds two of them, whether the
// stone stands in a row of six or more, and on how many lines without such
// a cell two more stones of colour lie within four steps (the least a three
// through the stone needs).
struct StoneLines {
    int fives;
    bool straight_line;
    bool overline;
    int crowded;
};

StoneLines linesOfStone(const Position& pos, Cell cell, Colour colour) {
    static constexpr int DX[4] = {1, 0, 1, 1}, DY[4] = {0, 1, 1, -1};
    constexpr int REACH = 9;  // a five cell four steps away, and its row of five beyond
    const int size = pos.size, x0 = cell % size, y0 = cell / size;
    StoneLines lines{0, false, false, 0};
    for (int d = 0; d < 4; ++d) {
        // The line around the stone: 1 colour's stone, 0 empty, 2 anything else.
        uint8_t at[2 * REACH + 1];
        for (int k = -REACH; k <= REACH; ++k) {
            const int x = x0 + k * DX[d], y = y0 + k * DY[d];
            const bool on = x >= 0 && y >= 0 && x < size && y < size;
            const uint16_t stone = on ? pos.board[x + y * size] : 3;
            at[k + REACH] = stone == colour ? 1 : stone == 0 ? 0 : 2;
        }
        auto rowAt = [&](int i) {
            int n = 1;
            for (int j = i - 1; j >= 0 && at[j] == 1; --j) ++n;
            for (int j = i + 1; j <= 2 * REACH && at[j] == 1; ++j) ++n;
            return n;
        };
        lines.overline |= rowAt(REACH) >= 6;
        int line_fives = 0, near = 0;
        for (int i = REACH - 4; i <= REACH + 4; ++i) {
            if (i == REACH) continue;
            near += at[i] == 1;
            line_fives += at[i] == 0 && winsWithRow(pos, colour, rowAt(i));
        }
        lines.fives += line_fives;
        lines.straight_line |= line_fives >= 2;
        lines.crowded += line_fives == 0 && near >= 2;
    }
    return lines;
}
}  // namespace

bool makesStraightFour(Position& pos, Cell cell, Colour colour) {
    // The rows are counted on the board: the counters' live threes include
    // some whose fours would end in an overline.
    pos.board[cell] = colour;
    const StoneLines lines = linesOfStone(pos, cell, colour);
    pos.board[cell] = 0;
    if (lines.fives < 2) return false;
    if (pos.rule != 4 || colour != pos.first_colour) return true;
    // A foul needs an overline, a second four or two threes besides the
    // straight four; where the board rules them out, no exact test is needed.
    if (!lines.overline && lines.straight_line && lines.fives == 2 && lines.crowded < 2) return true;
    return !isRenjuFoul(pos, cell);
}

bool exactThrees(const Position& pos, Colour colour) {
    return pos.rule == 1 || (pos.rule == 4 && colour == pos.first_colour);
}

Cell straightFourCell(Position& pos, Colour colour) {
    const bool exact = exactThrees(pos, colour);
    for (int e = 0; e < pos.size * pos.size; ++e) {
        const Cell c = static_cast<Cell>(e);
        if (pos.board[c] != 0 || !isKeyCell(pos, c, colour, THREE_DEFENCE_CELL)) continue;
        if (exact) {
            if (makesStraightFour(pos, c, colour)) return c;
            continue;
        }
        makeLight(pos, c, colour);
        const bool open_four = pos.last_move_delta[colour - 1][OPEN_FOUR] > 0;
        unmakeLight(pos);
        if (open_four) return c;
    }
    return NONE16;
}

uint16_t checkExactOutcome(Position& pos, Colour a, uint16_t& distance) {
    const Colour o = opp(a);
    const Colour b = pos.first_colour, w = opp(b);
    const int8_t (*t)[PATTERN_KIND_COUNT] = pos.threat_counters[pos.ply];
    const int8_t (*dl)[PATTERN_KIND_COUNT] = pos.last_move_delta;
    // 1-3 as checkOutcome.
    if (t[0][FIVE] > 0) return distance = 0, 1;
    if (t[1][FIVE] > 0) return distance = 0, 2;
    if (pos.ply >= pos.size * pos.size) return distance = 0, OUTCOME_DRAW;
    // 4. Renju: an overline is a foul or White's five; a double the
    //    counters see in the last stone is a foul only by the exact test.
    if (pos.rule == 4) {
        if (t[w - 1][OVERLINE] > 0 || t[b - 1][OVERLINE] > 0) return distance = 0, w;
        if (dl[b - 1][OPEN_FOUR] + dl[b - 1][FOUR] >= 2 ||
            dl[b - 1][OPEN_THREE_WIDE] + dl[b - 1][OPEN_THREE_NARROW] >= 2) {
            const Cell last = back(pos.played);
            if (last < MAX_CELLS && pos.board[last] == b && isRenjuFoulStone(pos, last)) return distance = 0, w;
        }
    }
    // 5-7.
    if (t[a - 1][OPEN_FOUR] > 0 || t[a - 1][FOUR] > 0) return distance = 1, a;
    if (t[o - 1][OPEN_FOUR] > 0) return distance = 2, o;
    if (t[o - 1][FOUR] >= 2) return distance = 2, o;
    // 8. Only a three that can become a straight four.
    if (t[a - 1][OPEN_THREE_WIDE] + t[a - 1][OPEN_THREE_NARROW] > 0 && t[o - 1][FOUR] == 0 &&
        (!exactThrees(pos, a) || straightFourCell(pos, a) != NONE16))
        return distance = 3, a;
    return OUTCOME_NONE;
}

uint16_t checkCaroOutcome(Position& pos, Colour a, uint16_t& distance) {
    const Colour o = opp(a);
    const uint16_t r = checkOutcome(pos, a, distance);
    const int8_t* theirs = pos.threat_counters[pos.ply][o - 1];
    if (r == o && distance == 2 && theirs[OPEN_FOUR] == 0) {
        const CaroFourReplies replies = caroFourReplies(pos, o);
        if (replies.wins == 0 || replies.count > 0) return OUTCOME_NONE;
    }
    return r;
}

Cell realisingMove(Position& pos, Colour side, uint16_t distance) {
    // Under caro a five cell may be a cell that only stops a five.
    if (distance == 1 && isCaroRule(pos.rule)) return caroFourReplies(pos, side).first_win;
    if (distance == 1) {
        currentCandidates(pos);
        return firstFiveCell(pos, side);
    }
    if (distance == 3 && isCaroRule(pos.rule)) return caroStraightFourCell(pos, side);
    if (distance == 3) return straightFourCell(pos, side);
    return NONE16;
}

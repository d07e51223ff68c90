// CellList operations as a table of cases, and the Position record that the
// lists live in: the state a new-game reset leaves and the hash of stones.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "patterns/geometry.h"
#include "patterns/move_making.h"
#include "patterns/threat_bookkeeping.h"
#include "position/cell_list.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "search/decision.h"
#include "search/search_settings.h"
#include "tests/support/game_position.h"
#include "tests/support/line_reference.h"

namespace {

// Compares raw bytes, so the links stored for cells outside the list count too: two lists with the
// same walk can still differ here.
bool sameList(const CellList& a, const CellList& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The static record starts zeroed, so any byte that clear does not write is zero and not a stack
// leftover, which sameList would see as a difference.
CellList emptyList() {
    static CellList list;
    clear(list);
    return list;
}

// A cell given twice would be entered once, since pushBack refuses a member and its result is
// dropped here.
CellList listOf(const std::vector<Cell>& cells) {
    CellList list = emptyList();
    for (const Cell c : cells) pushBack(list, c);
    return list;
}

std::vector<Cell> walk(const CellList& list) {
    std::vector<Cell> cells;
    FOR_EACH_CELL(c, list) {
        cells.push_back(c);
        if (cells.size() > MAX_CELLS) break;  // a cycle: stop, the comparison fails
    }
    return cells;
}

// The list holds exactly these cells in this order: forwards, backwards,
// in count, in the membership flags and in the anchors.
void expectHolds(const CellList& list, const std::vector<Cell>& order) {
    EXPECT_EQ(walk(list), order);
    // Follows the raw prev links to the front anchor, NO_CELL. Each cell is inserted at the
    // beginning, so 9, 7, 5 builds up {5, 7, 9} and compares directly with order. The size bound
    // ends the loop if the links form a cycle.
    std::vector<Cell> backwards;
    for (Cell c = back(list); c != NO_CELL && backwards.size() <= MAX_CELLS; c = list.nodes[c].prev)
        backwards.insert(backwards.begin(), c);
    EXPECT_EQ(backwards, order) << "walked from the back";
    EXPECT_EQ(list.count, order.size());
    EXPECT_EQ(back(list), order.empty() ? NO_CELL : order.back());
    // The flag total equals the length of order and each cell of order is flagged below, so
    // together they show that no other cell carries a stale flag.
    int flagged = 0;
    for (int c = 0; c < MAX_CELLS; ++c) flagged += contains(list, static_cast<Cell>(c));
    EXPECT_EQ(flagged, static_cast<int>(order.size()));
    for (const Cell c : order) EXPECT_TRUE(contains(list, c)) << c;
    // The outer side of each anchor leads nowhere: nothing precedes NO_CELL and nothing follows
    // LIST_END, whatever the list holds.
    EXPECT_EQ(list.nodes[NO_CELL].prev, NONE16);
    EXPECT_EQ(list.nodes[LIST_END].next, NONE16);
}

// ---------------------------------------------------------------------------
// CellList

struct Op {
    char what;  // 'B' pushBack, 'F' pushFront, 'R' remove, 'M' remove then pushFront
    Cell cell;
};

// pushed gets an entry for 'B' operations alone, so it stays empty in rows without one. unchanged
// is tested only when true; false makes no claim about the bytes.
struct ListCase {
    const char* name;
    std::vector<Cell> start;  // built with pushBack
    std::vector<Op> ops;
    std::vector<Cell> after;
    std::vector<bool> pushed;  // what each pushBack returned
    bool unchanged;            // the whole record is byte for byte as before
};

TEST(CellList, OperationsTable) {
    const ListCase cases[] = {
        {"pushBack of a member", {5, 7, 9}, {{'B', 7}}, {5, 7, 9}, {false}, true},
        {"pushBack of the last member", {5, 7, 9}, {{'B', 9}}, {5, 7, 9}, {false}, true},
        {"pushBack of a new cell", {5, 7, 9}, {{'B', 0}}, {5, 7, 9, 0}, {true}, false},
        {"pushBack twice onto an empty list", {}, {{'B', 399}, {'B', 399}}, {399}, {true, false}, false},
        {"pushFront of a member", {5, 7, 9}, {{'F', 7}}, {5, 7, 9}, {}, true},
        {"pushFront of a new cell", {5, 7, 9}, {{'F', 3}}, {3, 5, 7, 9}, {}, false},
        {"remove of a non-member", {5, 7, 9}, {{'R', 8}}, {5, 7, 9}, {}, true},
        {"remove from an empty list", {}, {{'R', 0}}, {}, {}, true},
        {"remove the middle", {5, 7, 9}, {{'R', 7}}, {5, 9}, {}, false},
        {"remove every cell", {5, 7, 9}, {{'R', 7}, {'R', 5}, {'R', 9}}, {}, {}, false},
        {"remove, then pushBack again", {5, 7, 9}, {{'R', 5}, {'B', 5}}, {7, 9, 5}, {true}, false},
        {"to the front: the first cell", {5, 7, 9}, {{'M', 5}}, {5, 7, 9}, {}, true},
        {"to the front: a middle cell", {5, 7, 9, 11}, {{'M', 9}}, {9, 5, 7, 11}, {}, false},
        {"to the front: the last cell", {5, 7, 9}, {{'M', 9}}, {9, 5, 7}, {}, false},
        {"to the front: a non-member", {5, 7}, {{'M', 3}}, {3, 5, 7}, {}, false},
        {"to the front: the only cell", {42}, {{'M', 42}}, {42}, {}, true},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        CellList list = listOf(c.start);
        // Copied after the list is built, so the comparison covers the operations alone and not
        // the pushBack calls of listOf.
        const CellList before = list;
        std::vector<bool> pushed;
        for (const Op& op : c.ops) {
            if (op.what == 'B') pushed.push_back(pushBack(list, op.cell));
            if (op.what == 'F') pushFront(list, op.cell);
            // 'M' passes through this line and the next, in that order. With {5, 7, 9, 11} and 9,
            // the removal leaves 5, 7, 11 and the push gives 9, 5, 7, 11. Pushing first would do
            // nothing, as 9 is still a member, and the removal would then lose it.
            if (op.what == 'R' || op.what == 'M') remove(list, op.cell);
            if (op.what == 'M') pushFront(list, op.cell);
        }
        expectHolds(list, c.after);
        EXPECT_EQ(pushed, c.pushed);
        if (c.unchanged) {
            EXPECT_TRUE(sameList(list, before)) << "the record changed";
        }
    }
}

TEST(CellList, EmptyList) {
    CellList list;
    // Filled with a non-zero pattern so that clear has to write each field itself; a field it
    // skipped would show up as 0xAB in the comparison below.
    std::memset(&list, 0xAB, sizeof list);
    clear(list);
    // Every field zero but the four anchor links.
    CellList zero;
    std::memset(&zero, 0, sizeof zero);
    // The anchors of an empty list point at each other: next of NO_CELL is LIST_END and prev of
    // LIST_END is NO_CELL.
    zero.nodes[NO_CELL] = {0, LIST_END, NONE16};
    zero.nodes[LIST_END] = {0, NONE16, NO_CELL};
    // The two extra nodes are the anchors. Fields are compared one by one because any padding in
    // list would still hold the 0xAB pattern, which sameList would report.
    for (int n = 0; n < MAX_CELLS + 2; ++n) {
        ASSERT_EQ(list.nodes[n].in_list, zero.nodes[n].in_list) << n;
        ASSERT_EQ(list.nodes[n].next, zero.nodes[n].next) << n;
        ASSERT_EQ(list.nodes[n].prev, zero.nodes[n].prev) << n;
    }
    EXPECT_EQ(list.count, 0);
    // The two ends have different empty values: back gives NO_CELL and front gives LIST_END, so a
    // caller must test against the one that belongs to its end.
    EXPECT_EQ(back(list), NO_CELL);
    EXPECT_EQ(front(list), LIST_END);
    int visited = 0;
    // Adding 1 makes a visit to cell 0 count as well.
    FOR_EACH_CELL(c, list) visited += c + 1;
    EXPECT_EQ(visited, 0);

    // A list emptied by removes reads the same through every operation.
    CellList emptied = listOf({0, 224, 399});
    // Takes out the middle cell, then the first, then the sole one left, so each kind of unlinking
    // is used on the way to empty.
    for (const Cell c : {224, 0, 399}) remove(emptied, c);
    expectHolds(emptied, {});
    EXPECT_EQ(front(emptied), LIST_END);
}

// Links are cell indices and not pointers, so a plain copy of the record is complete and does not
// refer back to the original.
TEST(CellList, CopyIsIndependent) {
    CellList original = listOf({10, 20, 30});
    const CellList copy = original;
    remove(original, 20);
    pushFront(original, 40);
    expectHolds(copy, {10, 20, 30});
    expectHolds(original, {40, 10, 30});
}

// ---------------------------------------------------------------------------
// Position

// Plays a short game with threats, edge stones and a filled move list, so
// that a reset has something to undo in every part of the record.
void dirtyPosition(uint16_t size) {
    startMatch(pos, size);
    // The middle of the board: 10 * 20 + 10 = 210, or 7 * 15 + 7 = 112.
    const Cell centre = size == 20 ? 210 : 112;
    const Cell last = static_cast<Cell>(size * size - 1);
    // Each pair is a cell and a colour. Colour 1 gets three adjacent stones from the centre and a
    // fourth one row on; colour 2 gets three corners, which keeps the three open. The seven moves
    // leave ply at 7.
    const Cell moves[][2] = {{centre, 1},     {0, 2}, {Cell(centre + 1), 1}, {Cell(size - 1), 2},
                             {Cell(centre + 2), 1}, {last, 2}, {Cell(centre + size), 1}};
    for (const auto& m : moves) makeMove(pos, m[0], m[1]);
    pushBack(pos.move_list[pos.ply], centre + 3);
    // Both fields are set by hand to values other than the 1 and 0 a reset must leave, so a reset
    // that skipped them would be noticed.
    pos.first_colour = 2;
    pos.search_aborted = 1;
    // Guards the premise: without a threat stone and a non-zero hash, the later checks for empty
    // could pass with nothing undone. A failure here returns from this helper only, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_GT(pos.threat_stones[0].count, 0) << "the open three should be a threat stone";
    ASSERT_NE(pos.hash, 0u);
}

// Counts the places where the record differs from an empty board of this
// size, reporting the first of each kind.
void expectEmptyBoard(uint16_t rule, uint16_t size) {
    EXPECT_EQ(pos.rule, rule);
    EXPECT_EQ(pos.size, size);
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(pos.hash, 0u);
    EXPECT_EQ(pos.first_colour, 1);
    EXPECT_EQ(pos.side_to_move, 1);
    EXPECT_EQ(pos.search_aborted, 0);
    const CellList empty = emptyList();
    EXPECT_TRUE(sameList(pos.played, empty));
    EXPECT_TRUE(sameList(pos.threat_stones[0], empty));
    EXPECT_TRUE(sameList(pos.threat_stones[1], empty));
    // Inside the loops a mismatch ends the function at once, so one bad array does not print
    // hundreds of failures. The whole array is checked, including cells beyond a 15 x 15 board.
    for (int c = 0; c < MAX_CELLS; ++c) ASSERT_EQ(pos.board[c], 0) << "cell " << c;
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < PATTERN_KIND_COUNT; ++j) ASSERT_EQ(pos.last_move_delta[k][j], 0);
    for (int k = 0; k < 2; ++k)
        for (int d = 0; d < 4; ++d)
            for (int c = 0; c < MAX_CELLS; ++c) ASSERT_EQ(pos.line_stones[k][d][c], 0u);
    ASSERT_TRUE(sameList(pos.candidates, empty));
    for (int c = 0; c < MAX_CELLS; ++c) ASSERT_EQ(pos.cell_masks[c], 0u) << "cell " << c;
    EXPECT_EQ(pos.mask_undo_count, 0);
    EXPECT_EQ(pos.node_undo_count, 0);
    // Looks at every slot and not just those up to ply, because leftovers from an earlier game or
    // search would sit higher up.
    for (int p = 0; p < PLY_SLOTS; ++p) {
        SCOPED_TRACE("slot " + std::to_string(p));
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < PATTERN_KIND_COUNT; ++j) ASSERT_EQ(pos.threat_counters[p][k][j], 0);
        ASSERT_TRUE(sameList(pos.move_list[p], empty));
    }
    for (int c = 0; c < size * size; ++c)
        for (int d = 0; d < 4; ++d) {
            // With no stones down nothing cuts a line short, so for either colour the span must
            // run from one board edge to the other.
            const BoardLine line = walkBoardLine(size, c, d);
            for (int k = 0; k < 2; ++k) {
                const LineSpan span = lineSpan(pos, static_cast<Cell>(c), d, static_cast<Colour>(k + 1));
                ASSERT_EQ(span.lo, line.first) << "cell " << c << " d " << d << " colour " << k + 1;
                ASSERT_EQ(span.hi, line.last) << "cell " << c << " d " << d << " colour " << k + 1;
            }
        }
}

TEST(Position, ResetGameEmptiesEverything) {
    for (const uint16_t size : {20, 15}) {
        SCOPED_TRACE("size " + std::to_string(size));
        ASSERT_NO_FATAL_FAILURE(dirtyPosition(size));
        resetGame(pos, 0, size);
        expectEmptyBoard(0, size);
    }
    // The loop above passes rule 0 alone; this round shows that a different rule is stored by the
    // reset.
    ASSERT_NO_FATAL_FAILURE(dirtyPosition(15));
    resetGame(pos, 1, 15);
    expectEmptyBoard(1, 15);
}

// The reset clears only the slots reached since the last one: those of
// stones taken back, and those a search reached above the game, must be
// cleared as well as the game's.
TEST(Position, ResetGameEmptiesTheSlotsOfTakenBackStonesAndOfSearches) {
    for (const uint16_t size : {20, 15}) {
        SCOPED_TRACE("size " + std::to_string(size));
        ASSERT_NO_FATAL_FAILURE(dirtyPosition(size));
        // The first cell of the last row, 380 or 210, away from the stones dirtyPosition has
        // placed.
        const Cell corner = static_cast<Cell>(size * (size - 1));
        for (const Cell c : {Cell(corner), Cell(corner + 1), Cell(corner + 3), Cell(corner + 4), Cell(corner + 2)})
            makeMove(pos, c, pos.side_to_move);
        pushBack(pos.move_list[pos.ply], corner + 6);
        // Seven stones and five more make ply 12; taking back nine leaves 3. Slots 4 to 12 have
        // then been used but lie above the current ply, so a reset guided by ply alone would miss
        // them.
        for (int i = 0; i < 9; ++i) unmakeMove(pos);
        ASSERT_EQ(pos.ply, 3);
        resetGame(pos, 0, size);
        expectEmptyBoard(0, size);
    }
    // A decision searched to a fixed depth, with no time limit.
    const SearchLimits saved_limits = limits;
    const bool saved_given = time_limits_given;
    limits.max_depth = 6;
    time_limits_given = false;
    for (const uint16_t size : {15, 20}) {
        SCOPED_TRACE("decision, size " + std::to_string(size));
        ASSERT_NO_FATAL_FAILURE(dirtyPosition(size));
        params.engine_colour = pos.side_to_move;
        const Cell answer = chooseMove(pos);
        // chooseMove returns its answer without playing it: the game still has the seven stones of
        // dirtyPosition.
        ASSERT_EQ(pos.ply, 7);
        ASSERT_LT(answer, size * size);
        // Without this depth the case would prove nothing, as there would be no slots used by the
        // search above the game for the reset to clear.
        ASSERT_GT(pos.deepest_ply, pos.ply + 1) << "the search should have reached beyond the game";
        resetGame(pos, 0, size);
        expectEmptyBoard(0, size);
    }
    limits = saved_limits;
    time_limits_given = saved_given;
}

TEST(Position, HashOfTwoStonesInEitherOrder) {
    startMatch(pos, 15);
    // XOR gives the same value in either order, which is what the two rounds below rely on. The
    // non-zero checks matter because a zero key would hide a move that never touched the hash, and
    // equal keys would cancel to the empty board's 0.
    const uint64_t both = ZobristKeys[1][112] ^ ZobristKeys[2][113];
    ASSERT_NE(ZobristKeys[1][112], 0u);
    ASSERT_NE(ZobristKeys[2][113], 0u);
    ASSERT_NE(both, 0u);
    const Cell orders[2][2][2] = {{{112, 1}, {113, 2}}, {{113, 2}, {112, 1}}};
    for (const auto& order : orders) {
        makeMove(pos, order[0][0], order[0][1]);
        // The pairs hold cell then colour, while the key table is indexed by colour first, hence
        // the swapped subscripts.
        EXPECT_EQ(pos.hash, ZobristKeys[order[0][1]][order[0][0]]);
        makeMove(pos, order[1][0], order[1][1]);
        EXPECT_EQ(pos.hash, both);
        EXPECT_EQ(recomputeHash(pos), both);
        EXPECT_EQ(pos.ply, 2);
        // Stones come off last first, so the hash steps back to the first stone's key and then to
        // 0, and the second order starts from an empty board.
        unmakeMove(pos);
        EXPECT_EQ(pos.hash, ZobristKeys[order[0][1]][order[0][0]]);
        unmakeMove(pos);
        EXPECT_EQ(pos.hash, 0u);
        EXPECT_EQ(pos.ply, 0);
    }
}

}  // namespace

// The candidates' order worked out from the stones (candidateRank) and the
// key-cell sets the threat searches carry from node to node, each against the
// thing it stands in for: the list itself, and a scan of the whole board.
//
// Both are driven through random lines of threat-search makes and unmakes
// under every rule and board size, read at nodes whose candidate update is
// still put off.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "patterns/candidate_order.h"
#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "patterns/threat_bookkeeping.h"
#include "protocol/match_settings.h"
#include "tests/support/game_position.h"
#include "threats/key_cell_sets.h"

namespace {

struct Board {
    uint16_t rule, size;
};

const Board BOARDS[] = {{0, 15}, {1, 15}, {4, 15}, {0, 20}, {1, 20}};

std::vector<Cell> cellsOf(const CellList& list) {
    std::vector<Cell> cells;
    FOR_EACH_CELL(c, list) cells.push_back(c);
    return cells;
}

std::vector<Cell> cellsOf(const CellSet& set, int cells) {
    std::vector<Cell> out;
    for (int e = 0; e < cells; ++e)
        if (set.words[e >> 6] >> (e & 63) & 1) out.push_back(static_cast<Cell>(e));
    return out;
}

// Seeded random lines of makes and unmakes from a short game: visit(step,
// low) runs at the root (step -1) and at random nodes below it, low being the
// lowest ply the line has been back to since the last visit. Makes pick
// among the list's first cells, as the searches' moves mostly are, so the
// lines stay near the stones and threats arise.
struct RandomLine {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

template <typename Visit>
void walkRandomLines(Position& p, const Board& b, uint32_t seed, int steps, Visit visit) {
    startMatch(p, b.size);
    resetGame(p, b.rule, b.size);
    RandomLine rng{seed * 2654435761u};
    const int centre = b.size / 2 * (b.size + 1);
    makeMove(p, static_cast<Cell>(centre), p.side_to_move);
    const int opening = 2 + static_cast<int>(rng.next() % 8);
    for (int i = 0; i < opening; ++i) {
        const std::vector<Cell> near = cellsOf(currentCandidates(p));
        makeMove(p, near[rng.next() % near.size()], p.side_to_move);
    }
    const int root = p.ply;
    int low = root;
    visit(-1, low);
    for (int step = 0; step < steps; ++step) {
        const uint32_t r = rng.next() % 10;
        if (r < 6 && p.ply < root + 24) {
            // Ranked, so that the list's update stays put off.
            std::vector<std::pair<uint32_t, Cell>> ranked;
            for (int e = 0; e < p.size * p.size; ++e)
                if (p.board[e] == 0 && candidateRank(p, static_cast<Cell>(e)) != 0)
                    ranked.push_back({candidateRank(p, static_cast<Cell>(e)), static_cast<Cell>(e)});
            if (ranked.empty()) continue;
            std::sort(ranked.rbegin(), ranked.rend());
            const size_t pick = rng.next() % std::min<size_t>(ranked.size(), 12);
            makeThreatMove(p, ranked[pick].second, p.side_to_move);
        } else if (r < 9 && p.ply > root) {
            unmakeMove(p);
            low = std::min<int>(low, p.ply);
        } else {
            visit(step, low);
            low = p.ply;
        }
    }
    while (p.ply > root) unmakeMove(p);
}

// Every empty cell's rank is 0 exactly when the list does not hold it, and
// the list runs in decreasing rank; on a copy of the root as much as on the
// position the copy was taken from.
Position copied_root;

void expectRanksGiveTheList(Position& p, const char* where, uint32_t seed, int step) {
    std::vector<uint32_t> ranks(p.size * p.size);
    for (int e = 0; e < p.size * p.size; ++e) ranks[e] = p.board[e] == 0 ? candidateRank(p, static_cast<Cell>(e)) : 0;
    const std::vector<Cell> list = cellsOf(currentCandidates(p));
    std::vector<bool> listed(p.size * p.size, false);
    for (size_t i = 0; i < list.size(); ++i) {
        listed[list[i]] = true;
        ASSERT_NE(ranks[list[i]], 0u) << where << " seed " << seed << " step " << step << " cell " << list[i];
        if (i > 0) {
            ASSERT_GT(ranks[list[i - 1]], ranks[list[i]]) << where << " seed " << seed << " step " << step;
        }
    }
    for (int e = 0; e < p.size * p.size; ++e)
        if (!listed[e]) {
            ASSERT_EQ(ranks[e], 0u) << where << " seed " << seed << " step " << step << " cell " << e;
        }
}

TEST(CandidateOrder, RanksGiveTheListOrder) {
    for (const Board& b : BOARDS)
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            walkRandomLines(pos, b, seed, 200, [&](int step, int) {
                if (step < 0) return;
                expectRanksGiveTheList(pos, "position", seed, step);
                // A copy taken here searches on with lines of its own.
                copySearchRoot(copied_root, pos);
                RandomLine rng{seed + 977u * static_cast<uint32_t>(step)};
                for (int k = 0; k < 6; ++k) {
                    std::vector<Cell> near = cellsOf(copied_root.candidates);
                    if (copied_root.candidates_ply < copied_root.full_ply) near = cellsOf(currentCandidates(copied_root));
                    if (near.empty()) break;
                    makeThreatMove(copied_root, near[rng.next() % std::min<size_t>(near.size(), 10)],
                                   copied_root.side_to_move);
                }
                expectRanksGiveTheList(copied_root, "copy", seed, step);
            });
        }
}

// A set kept at a node and brought to a node below it, through the mask log,
// is the set a scan of the whole board finds; listed in candidate order it
// is the walk of the list. And no cell marks a live three where the counters
// have none, nor a four's five cell where they have no four (the searches
// take such cells from the makes since a ply without).
TEST(KeyCellSets, CarriedSetsMatchTheBoard) {
    int carried_cells = 0, listed_fives = 0, listed_defences = 0, listed_fours = 0;
    // kept[ply][k]: the sets of colour k / 4 + 1, kind k % 4 at the node of
    // that ply on the current line, where kept_valid says so.
    static CellSet kept[PLY_SLOTS][8];
    for (const Board& b : BOARDS)
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            std::vector<bool> kept_valid(PLY_SLOTS, false);
            RandomLine rng{seed};
            walkRandomLines(pos, b, seed, 250, [&](int step, int low) {
                const int cells = pos.size * pos.size;
                for (int q = low + 1; q < PLY_SLOTS; ++q) kept_valid[q] = false;
                std::vector<int> above;
                for (int q = 0; q <= pos.ply; ++q)
                    if (kept_valid[q]) above.push_back(q);
                const int from = above.empty() ? -1 : above[rng.next() % above.size()];
                for (int k = 0; k < 8; ++k) {
                    const Colour colour = static_cast<Colour>(k / 4 + 1);
                    const int kind = k % 4;
                    CellSet scanned;
                    collectKeyCells(pos, colour, kind, scanned);
                    if (from >= 0) {
                        CellSet carried = kept[from][k];
                        recheckChangedCells(pos, from, colour, kind, carried);
                        ASSERT_EQ(cellsOf(carried, cells), cellsOf(scanned, cells))
                            << "seed " << seed << " step " << step << " from ply " << from << " to " << pos.ply
                            << ", colour " << colour << " kind " << kind;
                        carried_cells += static_cast<int>(cellsOf(carried, cells).size());
                    }
                    kept[pos.ply][k] = scanned;

                    ThreatMoves walked, ordered;
                    clearMoves(walked);
                    clearMoves(ordered);
                    addInCandidateOrder(pos, scanned, ordered);
                    FOR_EACH_CELL(e, currentCandidates(pos)) {
                        if (isKeyCell(pos, e, colour, kind)) addMove(walked, e);
                    }
                    ASSERT_EQ(std::vector<Cell>(ordered.cells, ordered.cells + ordered.count),
                              std::vector<Cell>(walked.cells, walked.cells + walked.count))
                        << "seed " << seed << " step " << step << " colour " << colour << " kind " << kind;
                    if (kind == THREE_DEFENCE_CELL) {
                        listed_defences += ordered.count;
                        const int8_t* t = pos.threat_counters[pos.ply][colour - 1];
                        if (t[OPEN_THREE_WIDE] + t[OPEN_THREE_NARROW] == 0) {
                            ASSERT_EQ(cellsOf(scanned, cells), std::vector<Cell>{})
                                << "seed " << seed << " step " << step << " colour " << colour;
                        }
                    }
                    if (kind == FOUR_CELL) listed_fours += ordered.count;
                    if (kind == FIVE_CELL) listed_fives += ordered.count;
                    if (kind == FIVE_CELL && pos.threat_counters[pos.ply][colour - 1][FOUR] == 0) {
                        // The block of a four reads the five cells from the log on this.
                        ASSERT_EQ(cellsOf(scanned, cells), std::vector<Cell>{})
                            << "seed " << seed << " step " << step << " colour " << colour;
                    }
                }
                kept_valid[pos.ply] = true;
            });
        }
    // The lines reach the cases the searches meet.
    EXPECT_GT(carried_cells, 1000);
    EXPECT_GT(listed_fives, 100);
    EXPECT_GT(listed_defences, 100);
    EXPECT_GT(listed_fours, 100);
}

}  // namespace

// One thread against many: the threat checks at the root shared out among
// threads give the decision of the sequential order, cell, messages and node
// count, on positions of every rule and size, and leave the position as they
// found it; a helper's copy of a root searches exactly as the root does; and
// the own VCT with its root moves on threads, alone and followed by the
// opponent-VCT tests, and the tests alone, split over their own root moves,
// give the sequential searches' results; and a root's loop done by hand
// from those pieces is the search itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "patterns/move_making.h"
#include "protocol/match_settings.h"
#include "search/alpha_beta.h"
#include "search/decision.h"
#include "search/hash_table.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "tests/support/board_setup.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"
#include "threats/sound_threats.h"
#include "threats/vcf.h"
#include "threats/vct.h"
#include "threats/vct_split.h"

namespace {

#ifdef MORVANE_SANITIZED
constexpr int POSITIONS_PER_SOURCE = 5;
#else
constexpr int POSITIONS_PER_SOURCE = 5;
#endif

struct Decided {
    CaughtDecision caught;
    uint64_t nodes;  // of every search of the decision
};

// From an empty transposition table, so that a decision that reaches the
// alpha-beta search is repeatable.
Decided decideWith(uint32_t threads) {
    clearHashTable();
    limits.threads = threads;
    const CaughtDecision a = decideCatchingMessages();
    limits.threads = 1;
    return {a, pos.nodes};
}

std::vector<std::string> openingLines(const char* file) {
    std::ifstream in(std::string(MORVANE_OPENINGS_DIR) + "/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

bool decided() {
    uint16_t distance = 0;
    return checkOutcome(pos, pos.side_to_move, distance) != OUTCOME_NONE;
}

struct Source {
    const char* file;
    uint16_t rule;
    uint16_t size;
};

// Plays an opening of s and a few more stones among the front candidates, so
// that threats of both sides come into play; false when the game is over.
bool setUpFrom(const Source& s, const std::vector<std::string>& openings, std::mt19937& random, int most_extra,
               int skip_range) {
    const std::string& opening = openings[random() % openings.size()];
    newGame(s.rule, s.size);
    if (!playMoves(opening.c_str())) return ADD_FAILURE() << opening, false;
    const int extra = static_cast<int>(random() % static_cast<unsigned>(most_extra));
    for (int k = 0; k < extra && !decided(); ++k) {
        Cell c = front(pos.candidates);
        for (int skip = static_cast<int>(random() % static_cast<unsigned>(skip_range)); skip > 0; --skip)
            if (pos.candidates.nodes[c].next != LIST_END) c = pos.candidates.nodes[c].next;
        makeMove(pos, c, pos.side_to_move);
    }
    return !decided();
}

// Runs body on positions from each of sources in turn: tries setups each
// (setUpFrom with up to most_extra stones, from seed's random stream), the
// board in the trace. Returns how many positions it ran on.
template <size_t N, typename Body>
int forEachPosition(const Source (&sources)[N], uint32_t seed, int tries, int most_extra, Body body) {
    std::mt19937 random(seed);
    int count = 0;
    for (const Source& s : sources) {
        const std::vector<std::string> openings = openingLines(s.file);
        if (openings.empty()) {
            ADD_FAILURE() << "no openings in " << s.file;
            continue;
        }
        for (int i = 0; i < tries; ++i) {
            if (!setUpFrom(s, openings, random, most_extra, 3)) continue;
            SCOPED_TRACE(std::string(s.file) + " rule " + std::to_string(s.rule) + "\n" + boardText());
            body();
            ++count;
        }
    }
    return count;
}

// The first count candidates of the position, in their order.
CellList firstCandidates(int count) {
    CellList list;
    clear(list);
    FOR_EACH_CELL(c, pos.candidates) {
        if (list.count < count) pushBack(list, c);
    }
    return list;
}

TEST(ParallelDecision, ThreadCountNeverChangesTheDecision) {
    ASSERT_EQ(prepareSearchThreads(8), 8u);
    // The last source goes back to 15 x 15 after 20 x 20: the helpers' first
    // copy onto the other board size is a whole one.
    const Source sources[] = {
        {"piskvork_openings_15x15.txt", 0, 15},         {"piskvork_openings_15x15.txt", 1, 15},
        {"renju_26_standard_openings_15x15.txt", 4, 15}, {"piskvork_openings_20x20.txt", 0, 20},
        {"piskvork_openings_20x20.txt", 1, 20},          {"renju_26_standard_openings_15x15.txt", 4, 15},
    };
    // Each decision without limits, then bounded by a node count that cuts
    // the threat stages short in some positions and must count in one order.
    const uint64_t node_limits[] = {0, 4000};
    std::mt19937 random(20261220);
    int compared = 0;
    for (const Source& s : sources) {
        const std::vector<std::string> openings = openingLines(s.file);
        ASSERT_GE(openings.size(), static_cast<size_t>(POSITIONS_PER_SOURCE)) << s.file;
        for (int i = 0; i < POSITIONS_PER_SOURCE; ++i) {
            if (!setUpFrom(s, openings, random, 12, 4)) continue;
            SCOPED_TRACE(std::string(s.file) + " rule " + std::to_string(s.rule) + "\n" + boardText());
            params.engine_colour = pos.side_to_move;
            const Snapshot before = takeSnapshot();
            for (uint64_t node_limit : node_limits) {
                limits.max_nodes = node_limit;
                const Decided one = decideWith(1);
                // 2 of 8 leaves helpers out of the stage; 3 restarts the pool.
                for (uint32_t threads : {2u, 8u, 3u}) {
                    if (threads == 3) {
                        ASSERT_EQ(prepareSearchThreads(3), 3u);
                    }
                    const Decided many = decideWith(threads);
                    EXPECT_EQ(many.caught.move, one.caught.move) << threads << " threads, node limit " << node_limit;
                    EXPECT_EQ(many.caught.messages, one.caught.messages) << threads << " threads";
                    EXPECT_EQ(many.nodes, one.nodes) << threads << " threads, node limit " << node_limit;
                    EXPECT_EQ(differenceFrom(before), "") << threads << " threads";
                }
                ASSERT_EQ(prepareSearchThreads(8), 8u);
            }
            limits.max_nodes = 0;
            ++compared;
        }
    }
    EXPECT_GE(compared, 4 * POSITIONS_PER_SOURCE);
    prepareSearchThreads(1);
}

// A helper's position, kept from one position to the next as the helpers'
// are: it has searched other positions, of the other board size too.
Position helper_copy;

// What a threat search from a root gives: score, move, nodes and makes.
struct Searched {
    Score score;
    Cell move;
    uint64_t nodes;
    uint64_t makes;
};

template <typename Search>
Searched searchFrom(Position& p, Search search) {
    const uint64_t nodes = p.nodes, makes = p.make_count;
    Cell move = NONE16;
    const Score score = search(p, move);
    return {score, move, p.nodes - nodes, p.make_count - makes};
}

void expectSameSearch(Position& root, const char* what, auto search) {
    const Searched original = searchFrom(root, search);
    const Searched copied = searchFrom(helper_copy, search);
    EXPECT_EQ(copied.score, original.score) << what;
    EXPECT_EQ(copied.move, original.move) << what;
    EXPECT_EQ(copied.nodes, original.nodes) << what;
    EXPECT_EQ(copied.makes, original.makes) << what;
}

// Every rule and size, 20 x 20 first.
const Source every_rule_and_size[] = {
    {"piskvork_openings_20x20.txt", 1, 20},
    {"renju_26_standard_openings_15x15.txt", 4, 15},
    {"piskvork_openings_15x15.txt", 0, 15},
    {"piskvork_openings_20x20.txt", 0, 20},
    {"piskvork_openings_15x15.txt", 1, 15},
};

TEST(ParallelDecision, ACopiedRootSearchesAsTheOriginal) {
    const int compared = forEachPosition(every_rule_and_size, 1112, POSITIONS_PER_SOURCE, 14, [&] {
        armThreatDeadline(pos, NO_DEADLINE);
        copySearchRoot(helper_copy, pos);
        const Colour a = pos.side_to_move, o = opp(a);
        expectSameSearch(pos, "own VCF", [&](Position& p, Cell& m) {
            return searchVcf(p, params.vcf_depth, a, a, m, -SCORE_INF, SCORE_INF, true);
        });
        expectSameSearch(pos, "own VCT", [&](Position& p, Cell& m) {
            return searchVct(p, params.vct_depth, a, a, m, -SCORE_INF, SCORE_INF, true);
        });
        // The opponent-VCT test after each of the first candidates, as
        // the root tests make it, on the same copy throughout.
        int tried = 0;
        FOR_EACH_CELL(c, pos.candidates) {
            if (++tried > 6) break;
            expectSameSearch(pos, "opponent's VCT", [&](Position& p, Cell& m) {
                makeMove(p, c, a);
                const Score v = searchVct(p, params.vct_depth - 2, o, o, m, -SCORE_INF, SCORE_INF, true);
                unmakeMove(p);
                return v;
            });
        }
    });
    EXPECT_GE(compared, 3 * POSITIONS_PER_SOURCE);
}

TEST(ParallelDecision, RootThreatsOnThreadsAreTheSequentialSearches) {
    ASSERT_EQ(prepareSearchThreads(8), 8u);
    const Source sources[] = {
        {"piskvork_openings_15x15.txt", 0, 15},
        {"renju_26_standard_openings_15x15.txt", 4, 15},
        {"piskvork_openings_20x20.txt", 1, 20},
    };
    int wins = 0;
    const int compared = forEachPosition(sources, 31415, 3 * POSITIONS_PER_SOURCE, 16, [&] {
        armThreatDeadline(pos, NO_DEADLINE);
        const Colour a = pos.side_to_move;
        const Snapshot before = takeSnapshot();
        const Searched one = searchFrom(pos, [&](Position& p, Cell& m) {
            return searchVct(p, params.vct_depth, a, a, m, -SCORE_INF, SCORE_INF, true);
        });
        // Both stages as the decision runs them, over the first candidates.
        const CellList replies = firstCandidates(6);
        bool loses_one[MAX_CELLS];
        const Searched both_one = searchFrom(pos, [&](Position& p, Cell& m) {
            return searchRootThreats(p, true, &replies, a, 1, m, loses_one);
        });
        EXPECT_EQ(both_one.score, one.score);
        EXPECT_EQ(both_one.move, one.move);
        for (uint32_t threads : {2u, 8u}) {
            const Searched many = searchFrom(pos, [&](Position& p, Cell& m) { return findOwnVct(p, a, threads, m); });
            EXPECT_EQ(many.score, one.score) << threads << " threads";
            EXPECT_EQ(many.move, one.move) << threads << " threads";
            EXPECT_EQ(many.nodes, one.nodes) << threads << " threads";
            EXPECT_EQ(pos.threat_timed_out, 0) << threads << " threads";
            EXPECT_EQ(differenceFrom(before), "") << threads << " threads";
            bool loses[MAX_CELLS];
            const Searched both = searchFrom(pos, [&](Position& p, Cell& m) {
                return searchRootThreats(p, true, &replies, a, threads, m, loses);
            });
            EXPECT_EQ(both.score, both_one.score) << threads << " threads";
            EXPECT_EQ(both.move, both_one.move) << threads << " threads";
            EXPECT_EQ(both.nodes, both_one.nodes) << threads << " threads";
            for (int k = 0; k < replies.count && both_one.score <= WIN_THRESHOLD; ++k)
                EXPECT_EQ(loses[k], loses_one[k]) << threads << " threads, " << k;
            EXPECT_EQ(differenceFrom(before), "") << threads << " threads";
        }
        wins += one.score > WIN_THRESHOLD;
    });
    // Wins end the root loop early: some positions must have one.
    EXPECT_GE(wins, 2);
    EXPECT_GE(compared, 6 * POSITIONS_PER_SOURCE);
    prepareSearchThreads(1);
}

// Runs body after engine plays each of the first count candidates, as the
// opponent-VCT tests make them.
template <typename Body>
void afterEachOfFirstCandidates(int count, Colour engine, Body body) {
    int tried = 0;
    FOR_EACH_CELL(c, pos.candidates) {
        if (++tried > count) break;
        makeMove(pos, c, engine);
        body();
        unmakeMove(pos);
    }
}

// searchVct's root loop done by hand from the pieces the threads get: the
// root up to its loop, then each root move from the loop's alpha, up to the
// first win. Score, best move and nodes, as searchFrom gives them.
Searched rootLoopByHand(Position& p, int depth, Colour attacker) {
    const uint64_t nodes = p.nodes, makes = p.make_count;
    ThreatMoves moves;
    Score alpha = 0;
    Cell best = NONE16;
    if (!vctRootEndsEarly(p, depth, attacker, moves, alpha, best)) {
        alpha = -SCORE_INF;
        for (int j = 0; j < moves.count && alpha <= WIN_THRESHOLD; ++j) {
            const Score v = searchVctRootMove(p, depth, attacker, moves.cells[j], alpha);
            if (v > alpha) alpha = v, best = moves.cells[j];
        }
    }
    return {alpha, best, p.nodes - nodes, p.make_count - makes};
}

// The pieces add up to the search: for the own VCT and for the opponent's
// VCT after each of the first candidates, at the test's depth and at the
// shallow depths where the root's moves are light makes or none at all.
TEST(ParallelDecision, ARootLoopFromItsPiecesIsTheSearch) {
    const Source sources[] = {
        {"piskvork_openings_15x15.txt", 0, 15},
        {"renju_26_standard_openings_15x15.txt", 4, 15},
        {"piskvork_openings_20x20.txt", 1, 20},
    };
    int wins = 0;
    const int compared = forEachPosition(sources, 1618, POSITIONS_PER_SOURCE, 16, [&] {
        const Colour a = pos.side_to_move, o = opp(a);
        auto compare = [&](int depth, Colour attacker, const char* what) {
            armThreatDeadline(pos, NO_DEADLINE);
            const Searched whole = searchFrom(pos, [&](Position& p, Cell& m) {
                return searchVct(p, depth, attacker, attacker, m, -SCORE_INF, SCORE_INF, true);
            });
            armThreatDeadline(pos, NO_DEADLINE);
            const Searched pieces = rootLoopByHand(pos, depth, attacker);
            EXPECT_EQ(pieces.score, whole.score) << what << " depth " << depth;
            EXPECT_EQ(pieces.nodes, whole.nodes) << what << " depth " << depth;
            EXPECT_EQ(pieces.makes, whole.makes) << what << " depth " << depth;
            EXPECT_EQ(pieces.move, whole.move) << what << " depth " << depth;
            wins += whole.score > WIN_THRESHOLD;
        };
        for (int depth : {0, 1, 2, static_cast<int>(params.vct_depth)}) compare(depth, a, "own VCT");
        afterEachOfFirstCandidates(4, a, [&] { compare(params.vct_depth - 2, o, "opponent's VCT"); });
    });
    EXPECT_GE(compared, 2 * POSITIONS_PER_SOURCE);
    EXPECT_GE(wins, 2);
}

// Where the opponent's VCT after engine plays cell finds its first win:
// the index among its root moves, searched in order as its root loop does;
// -1 without one. Also how many root moves it has.
struct TestShape {
    int moves;
    int first_win;
};

TestShape shapeOfTest(Cell cell, Colour engine) {
    const Colour other = opp(engine);
    const int depth = params.vct_depth - 2;
    TestShape shape{0, -1};
    makeMove(pos, cell, engine);
    ThreatMoves moves;
    Score alpha = 0;
    Cell settled_move = NONE16;
    if (!vctRootEndsEarly(pos, depth, other, moves, alpha, settled_move)) {
        shape.moves = moves.count;
        alpha = -SCORE_INF;
        for (int j = 0; j < moves.count && shape.first_win < 0; ++j) {
            alpha = std::max(alpha, searchVctRootMove(pos, depth, other, moves.cells[j], alpha));
            if (alpha > WIN_THRESHOLD) shape.first_win = j;
        }
    }
    unmakeMove(pos);
    return shape;
}

// The opponent-VCT stage alone, on threads against one thread: the tests
// after the first root candidates together, and after each one alone, when
// that one test is the whole stage and its root moves are the only pieces.
// The same losing moves and node counts, the position left as found; and a
// budget spent before the stage claims no losing move on either.
// The nodes inside a VCT are shared out only by the first searches (the
// sound ones keep a memo per subtree instead: threats/vct_memo.h), so the
// two tests of that sharing run them.
TEST(ParallelDecision, OpponentTestsOnThreadsAreTheSequentialOnes) {
    sound_threats = false;
    ASSERT_EQ(prepareSearchThreads(8), 8u);
    const Source sources[] = {
        {"piskvork_openings_15x15.txt", 1, 15},
        {"renju_26_standard_openings_15x15.txt", 4, 15},
        {"piskvork_openings_20x20.txt", 0, 20},
    };
    int split_tests = 0, later_wins = 0, losing = 0;
    const SharingCounts shared_before = sharingCounts();
    const int compared = forEachPosition(sources, 2718, POSITIONS_PER_SOURCE, 16, [&] {
        const Colour a = pos.side_to_move;
        const Snapshot before = takeSnapshot();
        const CellList replies = firstCandidates(8);
        auto stage = [&](const CellList& list, uint32_t threads, bool* loses) {
            armThreatDeadline(pos, NO_DEADLINE);
            const uint64_t nodes = pos.nodes;
            findOpponentVcts(pos, list, a, threads, loses);
            return pos.nodes - nodes;
        };
        bool loses_one[MAX_CELLS];
        const uint64_t nodes_one = stage(replies, 1, loses_one);
        for (uint32_t threads : {2u, 8u}) {
            bool loses[MAX_CELLS];
            EXPECT_EQ(stage(replies, threads, loses), nodes_one) << threads << " threads";
            for (int k = 0; k < replies.count; ++k) EXPECT_EQ(loses[k], loses_one[k]) << threads << " threads, " << k;
            EXPECT_EQ(differenceFrom(before), "") << threads << " threads";
        }
        int k = 0;
        FOR_EACH_CELL(c, replies) {
            CellList alone;
            clear(alone);
            pushBack(alone, c);
            bool one = false, many = false;
            const uint64_t one_nodes = stage(alone, 1, &one);
            EXPECT_EQ(stage(alone, 8, &many), one_nodes) << "test after " << c;
            EXPECT_EQ(many, one) << "test after " << c;
            EXPECT_EQ(one, loses_one[k++]) << "test after " << c;
            const TestShape shape = shapeOfTest(c, a);
            split_tests += shape.moves >= 2;
            later_wins += shape.first_win >= 1;
            losing += one;
        }
        EXPECT_EQ(differenceFrom(before), "");
        // With the budget spent at the start, the first node finds it so
        // on either path: no losing move, the same single node.
        for (uint32_t threads : {1u, 8u}) {
            armThreatDeadline(pos, 0);
            bool loses[MAX_CELLS];
            Cell move = front(replies);
            const uint64_t nodes = pos.nodes;
            searchRootThreats(pos, true, &replies, a, threads, move, loses);
            EXPECT_EQ(pos.nodes - nodes, 1u) << threads << " threads";
            EXPECT_NE(pos.threat_timed_out, 0) << threads << " threads";
            for (int r = 0; r < replies.count; ++r) EXPECT_FALSE(loses[r]) << threads << " threads, " << r;
        }
    });
    // The pieces must have come into play: tests of several root moves,
    // tests the opponent wins, and wins that are not the first move tried
    // (the moves before them searched, those after them abandoned).
    EXPECT_GE(compared, 2 * POSITIONS_PER_SOURCE);
    EXPECT_GE(split_tests, 10 * POSITIONS_PER_SOURCE);
    EXPECT_GE(losing, 2 * POSITIONS_PER_SOURCE);
    EXPECT_GE(later_wins, 2 * POSITIONS_PER_SOURCE);
    // Idle threads must have helped inside the searches: a test alone on
    // eight threads leaves most of them idle from the start. A helper needs
    // a core while the search is still running, which a loaded machine may
    // not give it at first: the lone tests are tried again, a few rounds at
    // the most, until one has been helped.
    for (int round = 0; round < 20 && sharingCounts().helped == shared_before.helped; ++round) {
        forEachPosition(sources, 2718 + round, POSITIONS_PER_SOURCE, 16, [&] {
            const Colour a = pos.side_to_move;
            const CellList replies = firstCandidates(8);
            FOR_EACH_CELL(c, replies) {
                CellList alone;
                clear(alone);
                pushBack(alone, c);
                bool loses = false;
                armThreatDeadline(pos, NO_DEADLINE);
                findOpponentVcts(pos, alone, a, 8, &loses);
            }
        });
    }
    const SharingCounts shared = sharingCounts();
    EXPECT_GT(shared.opened, shared_before.opened);
    EXPECT_GT(shared.helped, shared_before.helped);
    prepareSearchThreads(1);
    sound_threats = true;
}

// A VCT whose every node deep enough is opened to an idle thread that never
// comes, so that the node's own thread searches all its moves as shared
// ones: the same score, move and nodes as the search alone, for the own VCT
// and the opponent's after each of the first candidates. The shared moves'
// bookkeeping (the trials, the results read off in order, the rounds again
// from a raised alpha) is checked on one thread, where it is repeatable.
VctShare lone_share;

TEST(ParallelDecision, AVctWithItsNodesOpenedIsTheSearch) {
    sound_threats = false;
    lone_share.threads = 1;
    lone_share.idle = 1;
    const int compared = forEachPosition(every_rule_and_size, 4242, POSITIONS_PER_SOURCE, 16, [&] {
        const Colour a = pos.side_to_move, o = opp(a);
        const Snapshot before = takeSnapshot();
        auto compare = [&](int depth, Colour attacker, const char* what) {
            auto search = [&](Position& p, Cell& m) {
                armThreatDeadline(p, NO_DEADLINE);
                return searchVct(p, depth, attacker, attacker, m, -SCORE_INF, SCORE_INF, true);
            };
            const Searched alone = searchFrom(pos, search);
            lone_share.root_ply = pos.ply - (attacker == a ? 0 : 1);
            pos.share = &lone_share;
            const Searched opened = searchFrom(pos, search);
            pos.share = nullptr;
            EXPECT_EQ(opened.score, alone.score) << what;
            EXPECT_EQ(opened.move, alone.move) << what;
            EXPECT_EQ(opened.nodes, alone.nodes) << what;
            EXPECT_EQ(pos.share_level, 0) << what;
        };
        compare(params.vct_depth, a, "own VCT");
        afterEachOfFirstCandidates(4, a, [&] { compare(params.vct_depth - 2, o, "opponent's VCT"); });
        EXPECT_EQ(differenceFrom(before), "");
    });
    EXPECT_GE(compared, 3 * POSITIONS_PER_SOURCE);
    EXPECT_GT(lone_share.opened, 0u);
    EXPECT_GT(lone_share.again, 0u);
    EXPECT_EQ(lone_share.helped, 0u);
    sound_threats = true;

}

}  // namespace

// Root threat bench: the decision's threat stages that run on threads, the
// engine's own VCT and the opponent-VCT test after each root move, alone and
// together as the decision runs them, with 1, 2,
// 4 and 8 threads, over positions of every rule and size (the openings grown
// by a few stones). Prints the wall time of each stage summed over the
// positions, the median of several runs for each thread count (the counts
// taking turns within a run), and its ratio to one thread; checks that every
// thread count finds the same losing moves and node count, and the same VCT
// score and move. The threads share a stage out in pieces, each root move of
// a test, and once the pieces run out the idle threads help inside the
// searches still running, at the nodes those open. So the bench also times
// the pieces one by one and prints the floor they would leave without that
// help: the stage's time if they were handed out in their order to the
// threads with no cost at all for the sharing, and the largest share of a
// position's stage that one piece takes; the same for whole tests, the
// pieces the threads had first. And it prints how often nodes were opened.
//
//   root_threat_bench [--sound-threats 0|1] [--runs N] [--openings DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "protocol/match_settings.h"
#include "search/alpha_beta.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"
#include "threats/sound_threats.h"
#include "threats/vct.h"

namespace {

// The position every run works on.
Position bench_position;
Position& pos = bench_position;

struct Game {
    uint16_t rule, size;
    std::vector<Cell> moves;
};

std::string defaultOpeningsDir() {
    std::string path = __FILE__;  // <root>/bench/root_threat_bench.cpp
    path.erase(path.rfind('/'));
    path.erase(path.rfind('/'));
    return path + "/../shared/data/openings";
}

void setUp(const Game& g) {
    ensureLineTables(g.rule, g.size);
    resetGame(pos, g.rule, g.size);
    Colour c = 1;
    for (Cell m : g.moves) {
        makeMove(pos, m, c);
        c = opp(c);
    }
}

bool decided() {
    uint16_t distance = 0;
    return checkOutcome(pos, pos.side_to_move, distance) != OUTCOME_NONE;
}

std::vector<Game> buildSuite(const std::string& dir) {
    struct Source {
        const char* file;
        uint16_t rule, size;
    };
    const Source sources[] = {{"piskvork_openings_15x15.txt", 0, 15},
                              {"piskvork_openings_15x15.txt", 1, 15},
                              {"renju_26_standard_openings_15x15.txt", 4, 15},
                              {"piskvork_openings_20x20.txt", 0, 20},
                              {"piskvork_openings_20x20.txt", 1, 20}};
    std::mt19937 random(11);
    std::vector<Game> suite;
    for (const Source& s : sources) {
        std::ifstream in(dir + "/" + s.file);
        int taken = 0;
        for (std::string line; taken < 8 && std::getline(in, line);) {
            if (line.empty()) continue;
            Game g{s.rule, s.size, {}};
            for (size_t at = 0; at < line.size();) {
                int x = 0, y = 0;
                if (std::sscanf(line.c_str() + at, "%d,%d", &x, &y) != 2) break;
                g.moves.push_back(static_cast<Cell>(x + y * s.size));
                const size_t space = line.find(' ', at);
                at = space == std::string::npos ? line.size() : space + 1;
            }
            setUp(g);
            const int extra = 4 + static_cast<int>(random() % 10);
            for (int k = 0; k < extra && !decided(); ++k) {
                Cell c = front(pos.candidates);
                for (int skip = static_cast<int>(random() % 3); skip > 0; --skip)
                    if (pos.candidates.nodes[c].next != LIST_END) c = pos.candidates.nodes[c].next;
                makeMove(pos, c, pos.side_to_move);
                g.moves.push_back(c);
            }
            if (decided()) continue;
            suite.push_back(g);
            ++taken;
        }
    }
    return suite;
}

// Sets up g for the engine to move, as the decision does before the stage:
// its root moves.
CellList rootMoves(const Game& g) {
    setUp(g);
    params.engine_colour = pos.side_to_move;
    orderRootMoves(pos);
    armThreatDeadline(pos, NO_DEADLINE);
    return pos.move_list[pos.ply];
}

// rootMoves for a stage on threads threads: as the decision does, the
// helpers are woken before the root moves are ordered, to be up by the stage.
CellList rootMovesFor(const Game& g, uint32_t threads) {
    if (threads > 1) wakeSearchThreads();
    return rootMoves(g);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds for the opponent-VCT stage over the suite; the losing moves found,
// in order, and the nodes.
double opponentStage(const std::vector<Game>& suite, uint32_t threads, std::string& found) {
    double seconds = 0.0;
    found.clear();
    for (const Game& g : suite) {
        const CellList roots = rootMovesFor(g, threads);
        bool loses[MAX_CELLS];
        pos.nodes = 0;
        const auto start = std::chrono::steady_clock::now();
        findOpponentVcts(pos, roots, pos.side_to_move, threads, loses);
        seconds += secondsSince(start);
        for (int i = 0; i < roots.count; ++i) found += loses[i] ? '1' : '0';
        found += ' ' + std::to_string(pos.nodes) + ' ';
    }
    return seconds;
}

// Seconds for the own VCT over the suite; its score, move and nodes.
double ownVctStage(const std::vector<Game>& suite, uint32_t threads, std::string& found) {
    double seconds = 0.0;
    found.clear();
    for (const Game& g : suite) {
        Cell move = front(rootMovesFor(g, threads));
        pos.nodes = 0;
        const auto start = std::chrono::steady_clock::now();
        const Score v = findOwnVct(pos, pos.side_to_move, threads, move);
        seconds += secondsSince(start);
        found += std::to_string(v) + ' ' + std::to_string(move) + ' ' + std::to_string(pos.nodes) + ' ';
    }
    return seconds;
}

// Seconds for the own VCT and, unless it wins, the opponent-VCT stage, as the
// decision runs them over the suite; what the own VCT found and the losing
// moves.
double bothStages(const std::vector<Game>& suite, uint32_t threads, std::string& found) {
    double seconds = 0.0;
    found.clear();
    for (const Game& g : suite) {
        const CellList roots = rootMovesFor(g, threads);
        Cell move = front(roots);
        bool loses[MAX_CELLS];
        pos.nodes = 0;
        const auto start = std::chrono::steady_clock::now();
        const Score v = searchRootThreats(pos, true, &roots, pos.side_to_move, threads, move, loses);
        seconds += secondsSince(start);
        found += std::to_string(v) + ' ' + std::to_string(move) + ' ' + std::to_string(pos.nodes) + ' ';
        if (v > WIN_THRESHOLD) continue;
        for (int i = 0; i < roots.count; ++i) found += loses[i] ? '1' : '0';
        found += ' ';
    }
    return seconds;
}

// The opponent-VCT stage of the position set up for roots in pieces timed
// alone with one thread, in the order the threads get them: whole tests in
// the sequential order, one per root move; or the tests' own root moves,
// each searched as its test's root loop searches it up to the loop's first
// win, handed out round by round (the first of every test, then the
// second...).
std::vector<double> wholeTestTimes(const CellList& roots) {
    std::vector<double> times;
    FOR_EACH_CELL(m, roots) {
        CellList one;
        clear(one);
        pushBack(one, m);
        bool loses = false;
        const auto start = std::chrono::steady_clock::now();
        findOpponentVcts(pos, one, pos.side_to_move, 1, &loses);
        times.push_back(secondsSince(start));
    }
    return times;
}

std::vector<double> testRootMoveTimes(const CellList& roots) {
    const Colour engine = pos.side_to_move, other = opp(engine);
    const int depth = params.vct_depth - 2;
    std::vector<std::vector<double>> tests;
    FOR_EACH_CELL(m, roots) {
        std::vector<double>& times = tests.emplace_back();
        makeMove(pos, m, engine);
        ThreatMoves moves;
        Score alpha = 0;
        Cell settled_move = NONE16;
        if (!vctRootEndsEarly(pos, depth, other, moves, alpha, settled_move)) {
            alpha = -SCORE_INF;
            for (int j = 0; j < moves.count && alpha <= WIN_THRESHOLD; ++j) {
                const auto start = std::chrono::steady_clock::now();
                alpha = std::max(alpha, searchVctRootMove(pos, depth, other, moves.cells[j], alpha));
                times.push_back(secondsSince(start));
            }
        }
        unmakeMove(pos);
    }
    std::vector<double> times;
    for (size_t j = 0, left = 1; left > 0; ++j) {
        left = 0;
        for (const std::vector<double>& t : tests)
            if (j < t.size()) times.push_back(t[j]), ++left;
    }
    return times;
}

// For each thread count the time the hand-out of a stage's pieces in order
// would take if sharing cost nothing: every piece goes to the thread that is
// free first.
struct Floor {
    double seconds[9] = {};
    double largest_share = 0.0;  // of one piece in its position's stage
};

Floor measureFloor(const std::vector<Game>& suite, std::vector<double> (*pieces)(const CellList&)) {
    Floor f;
    for (const Game& g : suite) {
        const CellList roots = rootMoves(g);
        const std::vector<double> times = pieces(roots);
        double total = 0.0, longest = 0.0;
        for (double t : times) total += t, longest = std::max(longest, t);
        if (total > 0.0) f.largest_share = std::max(f.largest_share, longest / total);
        for (int threads : {1, 2, 4, 8}) {
            std::vector<double> free_at(static_cast<size_t>(threads), 0.0);
            for (double t : times) *std::min_element(free_at.begin(), free_at.end()) += t;
            f.seconds[threads] += *std::max_element(free_at.begin(), free_at.end());
        }
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string dir = defaultOpeningsDir();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sound-threats") == 0 && i + 1 < argc)
            limits.sound_threats = sound_threats = std::atoi(argv[++i]) != 0;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--openings") == 0 && i + 1 < argc)
            dir = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--sound-threats 0|1] [--runs N] [--openings DIR]\n", argv[0]);
            return 2;
        }
    }
    buildCellMaps();
    buildNeighbourTables();
    ensureFreestyleTables();
    loadDefaultParams();
    const std::vector<Game> suite = buildSuite(dir);
    if (suite.empty()) {
        std::fprintf(stderr, "no positions: are the openings in %s?\n", dir.c_str());
        return 1;
    }
    prepareSearchThreads(8);
    const uint32_t counts[] = {1, 2, 4, 8};
    struct Stage {
        const char* name;
        double (*run)(const std::vector<Game>&, uint32_t, std::string&);
        std::vector<double> times[4];
        std::string reference;
    } stages[] = {{"own VCT", ownVctStage, {}, {}},
                  {"opponent-VCT stage", opponentStage, {}, {}},
                  {"both, as the decision runs them", bothStages, {}, {}}};
    for (int r = 0; r < runs; ++r)
        for (Stage& st : stages)
            for (int k = 0; k < 4; ++k) {
                std::string found;
                st.times[k].push_back(st.run(suite, counts[k], found));
                if (k == 0 && r == 0) st.reference = found;
                if (found == st.reference) continue;
                std::printf("%s: %u threads give DIFFERENT RESULTS\n", st.name, counts[k]);
                return 1;
            }
    const SharingCounts shared = sharingCounts();
    std::printf("nodes opened to idle threads %llu, moves searched by helpers %llu, rounds again %llu\n",
                static_cast<unsigned long long>(shared.opened), static_cast<unsigned long long>(shared.helped),
                static_cast<unsigned long long>(shared.again));
    for (Stage& st : stages) {
        std::printf("%s over %zu positions, median of %d runs\n", st.name, suite.size(), runs);
        double one_thread = 0.0;
        for (int k = 0; k < 4; ++k) {
            std::sort(st.times[k].begin(), st.times[k].end());
            const double median = st.times[k][st.times[k].size() / 2];
            if (k == 0) one_thread = median;
            std::printf("%u thread%s: %8.2f ms, %.2f of one thread\n", counts[k], k == 0 ? " " : "s", median * 1000.0,
                        median / one_thread);
        }
    }
    const struct {
        const char* what;
        std::vector<double> (*pieces)(const CellList&);
    } granularities[] = {{"whole tests", wholeTestTimes}, {"the tests' root moves, round by round", testRootMoveTimes}};
    for (const auto& gr : granularities) {
        const Floor f = measureFloor(suite, gr.pieces);
        std::printf("opponent-VCT stage: floor of the hand-out of %s, timed alone (%.2f ms in all):", gr.what,
                    f.seconds[1] * 1000.0);
        for (int threads : {2, 4, 8}) std::printf(" %d threads %.2f", threads, f.seconds[threads] / f.seconds[1]);
        std::printf("; largest share of one in a position's stage: %.2f\n", f.largest_share);
    }
    return 0;
}

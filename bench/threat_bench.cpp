// The threat-space searches over a fixed suite: openings of every board and
// rule grown by a seeded pseudo-random walk over the candidates (to positions
// that checkOutcome leaves undecided), and a few hand-built puzzles.
//
//   threat_bench [--sound-threats 0|1 (1)] [--runs N (5)] [--openings DIR] [--quiet]
//
// For each position, with medians over the runs:
// - searchVcf at depth 30 and searchVct at depth 20 for the side to move, as
//   the move decision runs them: result, nodes (makes) and time;
// - the opponent-VCT test of the decision: for every root move that
//   orderRootMoves keeps, the move made and searchVct at depth 18 for the
//   opponent, with the first searches as the decision runs it; the slowest
//   call and the sum over the root moves.
// Then the totals, the worst cases, and the VCF + VCT node total as the
// signature "Bench: N" (the opponent-VCT nodes depend on the root ordering,
// that is on the alpha-beta search and the evaluation, and are printed apart).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "search/alpha_beta.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"
#include "threats/sound_threats.h"
#include "threats/vcf.h"
#include "threats/vct.h"

// The position every benchmark runs on.
static Position bench_position;
static Position& pos = bench_position;

namespace {

constexpr int VCF_DEPTH = 30;
constexpr int VCT_DEPTH = 20;
constexpr int REPLY_VCT_DEPTH = 18;

struct Game {
    std::string name;
    uint16_t rule, size;
    std::vector<Cell> moves;  // colours alternate from colour 1
};

// Openings of a file, each grown by several walk lengths.
struct Source {
    const char* label;
    const char* file;
    uint16_t rule, size;
    std::vector<int> lines;  // opening lines, from 0
    std::vector<int> growth;
};

const Source SOURCES[] = {
    {"free-style 15", "piskvork_openings_15x15.txt", 0, 15, {0, 13, 27}, {6, 16, 26}},
    {"exact five 15", "piskvork_openings_15x15.txt", 1, 15, {4, 21}, {8, 20}},
    {"Renju 15", "renju_26_standard_openings_15x15.txt", 4, 15, {1, 9, 17, 24}, {6, 18}},
    {"free-style 20", "piskvork_openings_20x20.txt", 0, 20, {2, 30}, {10, 24}},
    {"exact five 20", "piskvork_openings_20x20.txt", 1, 20, {16}, {14, 28}},
};

// Hand-built puzzles in play order (x,y; colours alternate from colour 1).
struct Puzzle {
    const char* name;
    uint16_t rule, size;
    const char* moves;
};

const Puzzle PUZZLES[] = {
    // A four, then a four-three: VCF in 4 plies.
    {"puzzle: four then four-three", 0, 15, "10,4 0,0 8,5 14,0 9,5 11,3 8,6 4,7 5,7 0,14 6,7 14,14"},
    // Two closed threes meet: a double four, a foul for Black under Renju.
    {"puzzle: Renju black double four", 4, 15, "7,4 0,0 7,5 14,0 7,6 7,3 4,7 3,7 5,7 0,14 6,7 14,14"},
    {"puzzle: free-style double four", 0, 15, "7,4 0,0 7,5 14,0 7,6 7,3 4,7 3,7 5,7 0,14 6,7 14,14"},
    // Two open twos meet: a three-three, VCT only.
    {"puzzle: three-three", 0, 15, "7,5 0,0 7,6 14,0 5,7 0,14 6,7 14,14"},
    // The three-three against a 4-ply counter-VCF of O on 20 x 20.
    {"puzzle: three-three against a chain", 0, 20, "5,3 16,10 5,4 14,11 3,5 15,11 4,5 14,12 17,9 11,13 10,13 12,13"},
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// "x,y x,y ..." as cells of the given board.
std::vector<Cell> parseMoves(const char* text, uint16_t size) {
    std::vector<Cell> cells;
    int x = 0, y = 0, used = 0;
    for (const char* p = text; std::sscanf(p, " %d,%d%n", &x, &y, &used) == 2; p += used)
        cells.push_back(static_cast<Cell>(x + y * size));
    return cells;
}

// All lines of an openings file, each parsed to cells of the given board.
std::vector<std::vector<Cell>> readOpenings(const std::string& path, uint16_t size) {
    std::vector<std::vector<Cell>> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(parseMoves(line.c_str(), size));
    return out;
}

// Empties the game (and the hash table, so that the root ordering does not
// depend on the positions before) and makes the game's stones.
void setUp(const Game& g) {
    ensureLineTables(g.rule, g.size);
    resetGame(pos, g.rule, g.size);
    Colour colour = 1;
    for (Cell c : g.moves) {
        makeMove(pos, c, colour);
        colour = opp(colour);
    }
}

bool decided() {
    uint16_t distance = 0;
    return checkOutcome(pos, pos.side_to_move, distance) != OUTCOME_NONE;
}

// Grows the game by up to `stones` moves, each a pseudo-random pick among the
// first twelve candidates. A pick after which checkOutcome decides the game
// for the side to move is passed over: so every grown position is one the
// move decision has to search, a live three is always answered, and the walk
// stops early where no pick passes.
void grow(Game& g, int stones, uint32_t seed) {
    setUp(g);
    uint32_t state = seed * 2654435761u + 12345u;
    for (int i = 0; i < stones; ++i) {
        std::vector<Cell> near;
        FOR_EACH_CELL(e, pos.candidates) {
            if (near.size() == 12) break;
            near.push_back(e);
        }
        state = state * 1664525u + 1013904223u;
        bool placed = false;
        for (size_t k = 0; k < near.size() && !placed; ++k) {
            const Cell e = near[((state >> 16) + k) % near.size()];
            makeMove(pos, e, pos.side_to_move);
            placed = !decided();
            if (placed)
                g.moves.push_back(e);
            else
                unmakeMove(pos);
        }
        if (!placed) break;
    }
}

bool buildSuite(const std::string& dir, std::vector<Game>& suite) {
    uint32_t seed = 1;
    for (const Source& s : SOURCES) {
        const std::vector<std::vector<Cell>> openings = readOpenings(dir + "/" + s.file, s.size);
        for (int line : s.lines) {
            if (line >= static_cast<int>(openings.size()) || openings[line].empty()) {
                std::fprintf(stderr, "cannot read opening %d of %s/%s\n", line, dir.c_str(), s.file);
                return false;
            }
            for (int stones : s.growth) {
                Game g{std::string(s.label) + " #" + std::to_string(line) + " +" + std::to_string(stones), s.rule,
                       s.size, openings[line]};
                grow(g, stones, seed++);
                suite.push_back(g);
            }
        }
    }
    for (const Puzzle& p : PUZZLES) suite.push_back({p.name, p.rule, p.size, parseMoves(p.moves, p.size)});
    return true;
}

struct Timed {
    Score score = 0;
    uint64_t nodes = 0;
    double seconds = 0.0;
};

Timed timeSearch(Score (*search)(Position&, int, Colour, Colour, Cell&, Score, Score, bool), int depth, Colour side) {
    Cell best = NONE16;
    pos.make_count = 0;
    const auto start = std::chrono::steady_clock::now();
    Timed t;
    t.score = search(pos, depth, side, side, best, -SCORE_INF, SCORE_INF, true);
    t.seconds = secondsSince(start);
    t.nodes = pos.make_count;
    return t;
}

// One run over one position.
struct Measure {
    Timed vcf, vct;
    int root_moves = 0;
    uint64_t reply_nodes = 0;
    double reply_max = 0.0, reply_sum = 0.0;
    bool reaches_reply_test = false;  // the decision would get this far
};

Measure measure(const Game& g) {
    setUp(g);
    const Colour side = pos.side_to_move;
    Measure m;
    m.vcf = timeSearch(searchVcf, VCF_DEPTH, side);
    m.vct = timeSearch(searchVct, VCT_DEPTH, side);

    params.engine_colour = side;
    clear(pos.move_list[pos.ply]);
    const bool forced = findForcedMove(pos, side);
    orderRootMoves(pos);
    const CellList roots = pos.move_list[pos.ply];
    m.root_moves = roots.count;
    m.reaches_reply_test = !forced && roots.count > 1 && m.vcf.score <= WIN_THRESHOLD && m.vct.score <= WIN_THRESHOLD;
    // The decision's test keeps the first searches, whatever the switch.
    const bool sound = sound_threats;
    sound_threats = false;
    FOR_EACH_CELL(e, roots) {
        makeMove(pos, e, side);
        const Timed reply = timeSearch(searchVct, REPLY_VCT_DEPTH, opp(side));
        unmakeMove(pos);
        m.reply_nodes += reply.nodes;
        m.reply_sum += reply.seconds;
        m.reply_max = std::max(m.reply_max, reply.seconds);
    }
    sound_threats = sound;
    return m;
}

std::string defaultOpeningsDir() {
    std::string path = __FILE__;  // <root>/bench/threat_bench.cpp
    path.erase(path.rfind('/'));
    path.erase(path.rfind('/'));
    return path + "/../shared/data/openings";
}

const char* verdict(Score s) { return s > WIN_THRESHOLD ? "win " : s < -WIN_THRESHOLD ? "loss" : "-   "; }

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool quiet = false;
    std::string dir = defaultOpeningsDir();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sound-threats") == 0 && i + 1 < argc)
            sound_threats = std::atoi(argv[++i]) != 0;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--openings") == 0 && i + 1 < argc)
            dir = argv[++i];
        else if (std::strcmp(argv[i], "--quiet") == 0)
            quiet = true;
        else {
            std::fprintf(stderr, "usage: %s [--sound-threats 0|1] [--runs N] [--openings DIR] [--quiet]\n", argv[0]);
            return 2;
        }
    }

    startMatch(pos, 15);
    armThreatDeadline(pos, NO_DEADLINE);
    std::vector<Game> suite;
    if (!buildSuite(dir, suite)) return 1;
    std::printf("%zu positions, %d runs; times are medians over the runs, in ms\n\n", suite.size(), runs);
    if (!quiet)
        std::printf("%-34s %5s | %-4s %9s %8s | %-4s %9s %8s | %5s %9s %8s %8s\n", "position", "ply", "VCF", "nodes",
                    "ms", "VCT", "nodes", "ms", "roots", "nodes", "max ms", "sum ms");

    uint64_t vcf_nodes = 0, vct_nodes = 0, reply_nodes = 0;
    int vcf_wins = 0, vct_wins = 0, reaching = 0;
    bool deterministic = true;
    double vcf_ms = 0, vct_ms = 0, reply_ms = 0, worst_vct = 0, worst_reply = 0, worst_reply_sum = 0, worst_reached_sum = 0;
    std::string worst_vct_at, worst_reply_at, worst_sum_at;
    for (const Game& g : suite) {
        std::vector<Measure> ms;
        for (int r = 0; r < runs; ++r) ms.push_back(measure(g));
        std::vector<double> vcf_t, vct_t, reply_max_t, reply_sum_t;
        for (const Measure& m : ms) {
            vcf_t.push_back(1000 * m.vcf.seconds);
            vct_t.push_back(1000 * m.vct.seconds);
            reply_max_t.push_back(1000 * m.reply_max);
            reply_sum_t.push_back(1000 * m.reply_sum);
            deterministic = deterministic && m.vcf.nodes == ms[0].vcf.nodes && m.vct.nodes == ms[0].vct.nodes &&
                            m.reply_nodes == ms[0].reply_nodes;
        }
        const Measure& m = ms[0];
        const double vcf_med = medianOf(vcf_t), vct_med = medianOf(vct_t);
        const double reply_max = medianOf(reply_max_t), reply_sum = medianOf(reply_sum_t);
        if (!quiet)
            std::printf("%-34s %5zu | %s %9llu %8.3f | %s %9llu %8.3f | %5d %9llu %8.3f %8.3f%s\n", g.name.c_str(),
                        g.moves.size(), verdict(m.vcf.score), static_cast<unsigned long long>(m.vcf.nodes), vcf_med,
                        verdict(m.vct.score), static_cast<unsigned long long>(m.vct.nodes), vct_med, m.root_moves,
                        static_cast<unsigned long long>(m.reply_nodes), reply_max, reply_sum,
                        m.reaches_reply_test ? "" : "  (decided earlier)");
        vcf_nodes += m.vcf.nodes;
        vct_nodes += m.vct.nodes;
        reply_nodes += m.reply_nodes;
        vcf_wins += m.vcf.score > WIN_THRESHOLD;
        vct_wins += m.vct.score > WIN_THRESHOLD;
        vcf_ms += vcf_med;
        vct_ms += vct_med;
        reply_ms += reply_sum;
        if (vct_med > worst_vct) worst_vct = vct_med, worst_vct_at = g.name;
        if (reply_max > worst_reply) worst_reply = reply_max, worst_reply_at = g.name;
        if (reply_sum > worst_reply_sum) worst_reply_sum = reply_sum, worst_sum_at = g.name;
        if (m.reaches_reply_test) {
            ++reaching;
            worst_reached_sum = std::max(worst_reached_sum, reply_sum);
        }
    }

    std::printf("\nVCF depth %d: %d wins, %llu nodes, %.2f ms in all\n", VCF_DEPTH, vcf_wins,
                static_cast<unsigned long long>(vcf_nodes), vcf_ms);
    std::printf("VCT depth %d: %d wins, %llu nodes, %.2f ms in all\n", VCT_DEPTH, vct_wins,
                static_cast<unsigned long long>(vct_nodes), vct_ms);
    std::printf("worst VCT depth %d at the root: %.3f ms (%s)\n", VCT_DEPTH, worst_vct, worst_vct_at.c_str());
    std::printf("worst opponent VCT depth %d after one root move: %.3f ms (%s)\n", REPLY_VCT_DEPTH, worst_reply,
                worst_reply_at.c_str());
    std::printf("worst sum over the root moves: %.3f ms (%s); %.3f ms among the %d positions the decision takes "
                "that far\n",
                worst_reply_sum, worst_sum_at.c_str(), worst_reached_sum, reaching);
    std::printf("opponent VCT nodes: %llu, %.2f ms in all\n", static_cast<unsigned long long>(reply_nodes), reply_ms);
    std::printf("the whole suite: %.2f ms\n", vcf_ms + vct_ms + reply_ms);
    if (!deterministic) std::printf("NODE COUNTS DIFFER BETWEEN RUNS\n");
    std::printf("\nBench: %llu\n", static_cast<unsigned long long>(vcf_nodes + vct_nodes));
    return deterministic ? 0 : 1;
}

// The main search over a fixed suite of middle-game positions: the openings
// of each board and rule, grown by the engine's own two-ply choice of move.
//
//   search_bench [--sound-threats 0|1 (1)] [--long] [--runs N (3)] [--depth D (8)] [--budgets S,S.. (0.1,1)]
//                [--threads T,T.. (1)] [--to-depth D (0: none)] [--openings DIR] [--profile 0|1 (0)]
//
// Prints, with medians over the runs:
// - the node count of a fixed-depth root search per position (hash table
//   cleared before each), its total as the signature "Bench: N", and the
//   alpha-beta nodes per second of those searches (a node is one call of
//   alphaBeta);
// - the time of those fixed-depth searches, the median over the runs;
// - for the budgets 0.1 s and 1 s (and 5 s with --long), or those given with
//   --budgets (0 for none), the depth that the move decision reports and the
//   time it took to answer, against its budget;
// - with --threads, the budgets' part again for each thread count (INFO
//   thread_num), with the nodes per second of all threads together and
//   their ratio to the first count's;
// - with --to-depth, for each thread count, the time a decision takes to
//   finish the iteration of depth D (INFO max_depth D, no time limit) on each
//   position, their total and its ratio to the first count's, and the
//   geometric mean of the positions' ratios (those that take the first count
//   50 ms or more): what the threads gain in depth, which a node rate does
//   not tell.
// With --profile 1 the same for the strong search profile: its fixed-depth
// search is its iterative deepening up to that depth (a node is one node of
// its search), and its signature is printed as "Strong bench: N".
#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "search/decision.h"
#include "search/hash_table.h"
#include "search/parallel_search.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "search/strong/strong_search.h"
#include "threats/outcome.h"
#include "threats/vcf.h"
#include "threats/vct.h"

// The position every benchmark runs on.
static Position bench_position;
static Position& pos = bench_position;

namespace {

constexpr int GROWTH_MOVES = 8;  // stones added to each opening

struct Source {
    const char* file;
    uint16_t rule, size;
    std::vector<int> openings;  // line numbers from 0
};

// Grouped by rule and size, so that the line tables are rebuilt rarely.
const Source SOURCES[] = {
    {"piskvork_openings_15x15.txt", 0, 15, {0, 10, 20}},
    {"piskvork_openings_15x15.txt", 1, 15, {5, 30}},
    {"renju_26_standard_openings_15x15.txt", 4, 15, {0, 12, 25}},
    {"piskvork_openings_20x20.txt", 0, 20, {0, 20}},
    {"piskvork_openings_20x20.txt", 1, 20, {35}},
};

struct BenchPosition {
    std::string name;
    uint16_t rule, size;
    std::vector<Cell> moves;  // colours alternate from colour 1
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

bool readOpening(const std::string& path, int index, std::vector<Cell>& moves, uint16_t size) {
    std::ifstream in(path);
    std::string line;
    for (int i = 0; i <= index; ++i)
        if (!std::getline(in, line)) return false;
    moves.clear();
    const char* p = line.c_str();
    int x, y, used;
    while (std::sscanf(p, " %d,%d%n", &x, &y, &used) == 2) {
        moves.push_back(static_cast<Cell>(x + y * size));
        p += used;
    }
    return !moves.empty();
}

void startGame(uint16_t rule, uint16_t size) {
    ensureLineTables(rule, size);
    resetGame(pos, rule, size);
}

// Empties the game (and the hash table) and makes the position's stones.
void setUp(const BenchPosition& p) {
    startGame(p.rule, p.size);
    Colour colour = 1;
    for (Cell c : p.moves) {
        makeMove(pos, c, colour);
        colour = opp(colour);
    }
    params.engine_colour = pos.side_to_move;
}

bool decided() {
    uint16_t distance = 0;
    return checkOutcome(pos, pos.side_to_move, distance) != OUTCOME_NONE;
}

// Whether the decision would answer before its alpha-beta search: the side to
// move has a forced win by fours, or by fours and threes.
bool ownThreatWin() {
    const Colour a = pos.side_to_move;
    Cell first = NONE16;
    return searchVcf(pos, params.vcf_depth, a, a, first, -SCORE_INF, SCORE_INF, true) > WIN_THRESHOLD ||
           searchVct(pos, params.vct_depth, a, a, first, -SCORE_INF, SCORE_INF, true) > WIN_THRESHOLD;
}

// The opening grown by the front of orderRootMoves for the side to move, then
// taken back to the last position that the alpha-beta search has to decide:
// not decided, and no threat-space win for the side to move.
bool buildSuite(const std::string& dir, std::vector<BenchPosition>& suite) {
    for (const Source& s : SOURCES) {
        for (int index : s.openings) {
            BenchPosition p{std::string(s.file) + " #" + std::to_string(index) + " rule " + std::to_string(s.rule),
                            s.rule, s.size, {}};
            if (!readOpening(dir + "/" + s.file, index, p.moves, s.size)) {
                std::fprintf(stderr, "cannot read opening %d of %s/%s\n", index, dir.c_str(), s.file);
                return false;
            }
            setUp(p);
            for (int i = 0; i < GROWTH_MOVES && !decided(); ++i) {
                params.engine_colour = pos.side_to_move;
                orderRootMoves(pos);
                const Cell m = front(pos.move_list[pos.ply]);
                if (m >= MAX_CELLS) break;
                makeMove(pos, m, pos.side_to_move);
                p.moves.push_back(m);
            }
            while ((decided() || ownThreatWin()) && p.moves.size() > 3) {
                unmakeMove(pos);
                p.moves.pop_back();
            }
            suite.push_back(p);
        }
    }
    return true;
}

struct FixedDepthRun {
    std::vector<uint64_t> nodes;  // per position
    uint64_t total = 0;
    double search_seconds = 0.0;
};

bool strong_profile = false;

// The node counter of the profile benchmarked.
uint64_t searchNodes() { return strong_profile ? strong_nodes : alpha_beta_nodes; }

// The root list as the decision would search it, then one root search of the
// given depth with no time limit (the strong profile: its deepening up to
// that depth).
FixedDepthRun runFixedDepth(const std::vector<BenchPosition>& suite, int depth) {
    FixedDepthRun run;
    FILE* messages = std::tmpfile();
    for (const BenchPosition& p : suite) {
        setUp(p);
        orderRootMoves(pos);
        const uint64_t before = searchNodes();
        const auto start = std::chrono::steady_clock::now();
        Cell best = NONE16;
        if (strong_profile && pos.move_list[pos.ply].count > 1) {
            message_out = messages;
            limits.max_depth = static_cast<uint32_t>(depth);
            strongDeepening(pos, 1e9);
            limits.max_depth = 0;
            message_out = stdout;
        } else if (!strong_profile) {
            alphaBeta(pos, depth, params.engine_colour, best, -SCORE_INF, SCORE_INF, true, 0.0);
        }
        run.search_seconds += seconds(start);
        run.nodes.push_back(searchNodes() - before);
        run.total += run.nodes.back();
    }
    std::fclose(messages);
    return run;
}

struct TimedAnswer {
    int depth;  // -1 when the decision answered before the alpha-beta search
    double answer_seconds;
    uint64_t nodes;
};

// One move decision under a turn limit that leaves exactly budget seconds
// once the 0.1 s reserve is taken off; its MESSAGE lines are caught.
TimedAnswer decideWithin(const BenchPosition& p, double budget) {
    setUp(p);
    timeout_match = 0.0;
    time_left = 0.0;
    timeout_turn = budget + 0.1;
    FILE* out = std::tmpfile();
    message_out = out;
    const uint64_t before = searchNodes() + parallel_helper_nodes;
    const auto start = std::chrono::steady_clock::now();
    chooseMove(pos);
    const double took = seconds(start);
    TimedAnswer a{-1, took, searchNodes() + parallel_helper_nodes - before};
    std::rewind(out);
    char line[128];
    while (std::fgets(line, sizeof line, out)) std::sscanf(line, "MESSAGE Alpha-Beta search %d ply", &a.depth);
    std::fclose(out);
    message_out = stdout;
    timeout_turn = 0.0;
    return a;
}

// "a,b,c": the positive numbers of the list.
std::vector<double> numberList(const char* p) {
    std::vector<double> list;
    while (*p) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) break;
        if (v > 0.0) list.push_back(v);
        p = *end == ',' ? end + 1 : end;
    }
    return list;
}

// For each thread count, the median over the runs of the time a decision
// takes to finish depth, per position, and their total and ratios against
// the first count's.
void reportTimeToDepth(const std::vector<BenchPosition>& suite, const std::vector<double>& thread_counts, int depth,
                       int runs) {
    limits.max_depth = static_cast<uint32_t>(depth);
    double first_total = 0.0;
    std::vector<double> first_took;
    for (size_t t = 0; t < thread_counts.size(); ++t) {
        const uint32_t threads = prepareSearchThreads(static_cast<uint32_t>(thread_counts[t]));
        limits.threads = threads;
        std::printf("\n%u thread%s, to depth %d: seconds (median over runs), depth reached\n", threads,
                    threads == 1 ? "" : "s", depth);
        double total = 0.0, log_ratios = 0.0;
        int ratios = 0;
        for (size_t i = 0; i < suite.size(); ++i) {
            const BenchPosition& p = suite[i];
            std::vector<double> took, reached;
            for (int r = 0; r < runs; ++r) {
                const TimedAnswer a = decideWithin(p, 1000.0);
                took.push_back(a.answer_seconds);
                reached.push_back(a.depth);
            }
            total += median(took);
            if (t == 0) first_took.push_back(median(took));
            if (t > 0 && first_took[i] >= 0.05 && median(took) > 0) {
                log_ratios += std::log(first_took[i] / median(took));
                ++ratios;
            }
            std::printf("  %-52s %7.3f   %4.1f\n", p.name.c_str(), median(took), median(reached));
        }
        std::printf("total %.3f s", total);
        if (t == 0) first_total = total;
        if (t > 0 && total > 0)
            std::printf(", %.2f x faster than %g thread(s); geometric mean of the positions' ratios %.2f",
                        first_total / total, thread_counts[0], ratios > 0 ? std::exp(log_ratios / ratios) : 0.0);
        std::printf("\n");
    }
    limits.max_depth = 0;
}

std::string defaultOpeningsDir() {
    std::string here = __FILE__;  // .../bench/search_bench.cpp
    for (int up = 0; up < 2; ++up) here = here.substr(0, here.find_last_of('/'));
    return here + "/../shared/data/openings";
}

}  // namespace

int main(int argc, char** argv) {
    bool long_run = false;
    int runs = 3, depth = 8;
    std::string dir = defaultOpeningsDir();
    std::vector<double> budgets = {0.1, 1.0};
    std::vector<double> thread_counts = {1};
    int to_depth = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sound-threats") == 0 && i + 1 < argc)
            limits.sound_threats = std::atoi(argv[++i]) != 0;
        else if (std::strcmp(argv[i], "--long") == 0)
            long_run = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--depth") == 0 && i + 1 < argc)
            depth = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--budgets") == 0 && i + 1 < argc)
            budgets = numberList(argv[++i]);
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            thread_counts = numberList(argv[++i]);
        else if (std::strcmp(argv[i], "--to-depth") == 0 && i + 1 < argc)
            to_depth = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--openings") == 0 && i + 1 < argc)
            dir = argv[++i];
        else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc)
            strong_profile = std::atoi(argv[++i]) == 1;
        else {
            std::fprintf(stderr,
                         "usage: %s [--sound-threats 0|1] [--long] [--runs N] [--depth D] [--budgets S,S..] [--threads T,T..] "
                         "[--to-depth D] [--openings DIR] [--profile 0|1]\n",
                         argv[0]);
            return 2;
        }
    }

    limits.search_profile = strong_profile ? SEARCH_PROFILE_STRONG : SEARCH_PROFILE_EXACT;
    startMatch(pos, 15);
    std::vector<BenchPosition> suite;
    if (!buildSuite(dir, suite)) return 1;
    std::printf("%zu positions, %d runs\n", suite.size(), runs);

    // Fixed depth: the signature and the node rate.
    std::vector<FixedDepthRun> fixed;
    for (int r = 0; r < runs; ++r) fixed.push_back(runFixedDepth(suite, depth));
    bool deterministic = true;
    for (const FixedDepthRun& f : fixed) deterministic = deterministic && f.nodes == fixed[0].nodes;
    std::printf("\nfixed depth %d, root search nodes per position:\n", depth);
    for (size_t i = 0; i < suite.size(); ++i)
        std::printf("  %-52s %3zu stones %10llu\n", suite[i].name.c_str(), suite[i].moves.size(),
                    static_cast<unsigned long long>(fixed[0].nodes[i]));
    std::vector<double> rates, times;
    for (const FixedDepthRun& f : fixed) {
        rates.push_back(static_cast<double>(f.total) / f.search_seconds);
        times.push_back(f.search_seconds);
    }
    std::printf("%llu nodes in %.2f s (median run); nodes/s: median %.0f (min %.0f, max %.0f)%s\n",
                static_cast<unsigned long long>(fixed[0].total), static_cast<double>(fixed[0].total) / median(rates),
                median(rates),
                *std::min_element(rates.begin(), rates.end()), *std::max_element(rates.begin(), rates.end()),
                deterministic ? "" : "  NODE COUNTS DIFFER BETWEEN RUNS");
    std::printf("fixed-depth search time: median %.3f s (min %.3f, max %.3f)\n", median(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));

    // Budgets: depth reached and answer time. The budget is what the decision
    // may spend; the manager's turn limit is 0.1 s more.
    if (long_run) budgets.push_back(5.0);
    std::vector<double> first_rate(budgets.size(), 0.0);  // nodes/s of the first thread count
    for (size_t t = 0; t < thread_counts.size(); ++t) {
        const uint32_t threads = prepareSearchThreads(static_cast<uint32_t>(thread_counts[t]));
        limits.threads = threads;
        for (size_t b = 0; b < budgets.size(); ++b) {
            const double budget = budgets[b];
            std::printf("\n%u thread%s, budget %.1f s: depth reached (median over runs; - when no alpha-beta ran), "
                        "worst answer time / budget\n",
                        threads, threads == 1 ? "" : "s", budget);
            double worst_ratio = 0.0, worst_over_ms = 0.0;
            int over_budget = 0, over_limit = 0, answers = 0;
            uint64_t nodes = 0;
            double searched_seconds = 0.0;
            std::vector<double> depths;
            for (const BenchPosition& p : suite) {
                std::vector<double> d;
                double worst = 0.0;
                for (int r = 0; r < runs; ++r) {
                    const TimedAnswer a = decideWithin(p, budget);
                    ++answers;
                    d.push_back(a.depth);
                    worst = std::max(worst, a.answer_seconds / budget);
                    if (a.answer_seconds > budget) {
                        ++over_budget;
                        worst_over_ms = std::max(worst_over_ms, 1000.0 * (a.answer_seconds - budget));
                    }
                    if (a.answer_seconds > budget + 0.1) ++over_limit;
                    if (a.depth > 0) {
                        nodes += a.nodes;
                        searched_seconds += a.answer_seconds;
                    }
                }
                worst_ratio = std::max(worst_ratio, worst);
                const double md = median(d);
                if (md > 0) depths.push_back(md);
                char shown[16];
                std::snprintf(shown, sizeof shown, md > 0 ? "%4.1f" : "   -", md);
                std::printf("  %-52s depth %s   %.3f\n", p.name.c_str(), shown, worst);
            }
            const double rate = searched_seconds > 0 ? static_cast<double>(nodes) / searched_seconds : 0.0;
            std::printf("median depth %.1f over %zu searched positions; worst answer %.3f of the budget; %d of %d "
                        "answers over the budget (by %.2f ms at most), %d over the turn limit; nodes/s over whole "
                        "decisions %.0f\n",
                        median(depths), depths.size(), worst_ratio, over_budget, answers, worst_over_ms, over_limit,
                        rate);
            if (t == 0) first_rate[b] = rate;
            if (t > 0 && first_rate[b] > 0)
                std::printf("nodes/s %.2f x those of %g thread(s)\n", rate / first_rate[b], thread_counts[0]);
        }
    }
    if (to_depth > 0) reportTimeToDepth(suite, thread_counts, to_depth, runs);
    limits.threads = prepareSearchThreads(1);

    std::printf("\n%s: %llu\n", strong_profile ? "Strong bench" : "Bench", static_cast<unsigned long long>(fixed[0].total));
    return 0;
}

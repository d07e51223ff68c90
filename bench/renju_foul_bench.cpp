// The exact Renju foul test over game-like positions: its cost, and how
// often the threat counters' quick foul detection (checkOutcome after the
// black stone) disagrees with it.
//
//   renju_foul_bench [--runs N (200)] [--games N (40)]
//
// Each game starts with the centre stone and grows by picks among the first
// candidates of the move generator's neighbourhood; Black never picks a
// foul, nobody makes five. Positions are taken every 10 stones up to 100.
// Per position, listRenjuFouls is timed over the runs (median), and every
// empty cell is also tested alone with isRenjuFoul (one board copy a call).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "threats/outcome.h"
#include "threats/renju_foul.h"

// The position every benchmark runs on.
static Position bench_position;
static Position& pos = bench_position;

namespace {

double microsecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

bool fiveOrOverline() {
    for (const auto& counters : pos.threat_counters[pos.ply])
        if (counters[FIVE] > 0 || counters[OVERLINE] > 0) return true;
    return false;
}

// One more stone for the side to move; false when no pick among the first
// twelve candidates is allowed.
bool growOne(uint32_t& state) {
    Cell near[12];
    int n = 0;
    FOR_EACH_CELL(e, pos.candidates) {
        if (n == 12) break;
        near[n++] = e;
    }
    state = state * 1664525u + 1013904223u;
    for (int k = 0; k < n; ++k) {
        const Cell e = near[((state >> 16) + k) % n];
        if (pos.side_to_move == pos.first_colour && isRenjuFoul(pos, e)) continue;
        makeMove(pos, e, pos.side_to_move);
        if (!fiveOrOverline()) return true;
        unmakeMove(pos);
    }
    return false;
}

bool counterFoul(Cell cell) {
    const Colour white = opp(pos.first_colour);
    makeMove(pos, cell, pos.first_colour);
    uint16_t distance = 0;
    const uint16_t result = checkOutcome(pos, white, distance);
    unmakeMove(pos);
    return result == white && distance == 0;
}

struct Totals {
    int positions = 0;
    long cells = 0, fouls = 0, counter_fouls = 0, only_exact = 0, only_counters = 0;
    std::vector<double> list_us, cell_us;  // per position: one list, one isRenjuFoul call
    double worst_list_us = 0;
    int worst_ply = 0;
};

void measure(Totals& t, int runs) {
    Cell out[MAX_CELLS];
    std::vector<double> samples;
    int n = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        n = listRenjuFouls(pos, out);
        samples.push_back(microsecondsSince(start));
    }
    std::sort(samples.begin(), samples.end());
    const double list_us = samples[samples.size() / 2];
    t.list_us.push_back(list_us);
    if (list_us > t.worst_list_us) t.worst_list_us = list_us, t.worst_ply = pos.ply;

    int empty = 0, alone = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int e = 0; e < 225; ++e)
        if (pos.board[e] == 0) ++empty, alone += isRenjuFoul(pos, static_cast<Cell>(e));
    t.cell_us.push_back(microsecondsSince(start) / std::max(empty, 1));
    if (alone != n) std::printf("listRenjuFouls found %d fouls, isRenjuFoul %d, at ply %d\n", n, alone, pos.ply);

    ++t.positions;
    for (int e = 0; e < 225; ++e) {
        if (pos.board[e] != 0) continue;
        const bool exact = isRenjuFoul(pos, static_cast<Cell>(e)), counters = counterFoul(static_cast<Cell>(e));
        ++t.cells;
        t.fouls += exact;
        t.counter_fouls += counters;
        t.only_exact += exact && !counters;
        t.only_counters += counters && !exact;
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 200, games = 40;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--games") == 0 && i + 1 < argc)
            games = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--games N]\n", argv[0]);
            return 2;
        }
    }
    startMatch(pos, 15);
    ensureLineTables(4, 15);
    Totals t;
    for (int g = 0; g < games; ++g) {
        resetGame(pos, 4, 15);
        makeMove(pos, 7 + 7 * 15, 1);
        uint32_t state = 977u * static_cast<uint32_t>(g) + 1u;
        for (int stones = 10; stones <= 100; stones += 10) {
            while (pos.ply < stones && growOne(state)) {
            }
            if (pos.ply < stones) break;
            measure(t, runs);
        }
    }
    std::printf("%d positions (10..100 stones), listRenjuFouls over %d runs\n", t.positions, runs);
    std::printf("listRenjuFouls: median %.2f us per position, worst %.2f us (at %d stones)\n", median(t.list_us),
                t.worst_list_us, t.worst_ply);
    std::printf("isRenjuFoul alone: median %.3f us per empty cell\n", median(t.cell_us));
    std::printf("%ld empty cells, %ld fouls; the counters call %ld fouls: %ld fouls they miss, %ld cells they call "
                "fouls wrongly\n",
                t.cells, t.fouls, t.counter_fouls, t.only_exact, t.only_counters);
    std::printf("Fouls: %ld\n", t.fouls);
    return 0;
}

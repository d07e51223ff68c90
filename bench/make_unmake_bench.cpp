// Times make + unmake pairs (full, light, and the threat searches' full make)
// over positions of random games
// of 20 to 60 stones on both board sizes: every empty candidate cell of a
// position (up to 16) is made and taken back, by the side to move.
//
//   make_unmake_bench [runs]
//
// Prints ns per pair as the median (and the spread) over the runs, and the
// process's peak resident memory after START 20.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "patterns/move_making.h"
#include "position/position.h"
#include "protocol/match_settings.h"

// The position every benchmark runs on.
static Position bench_position;
static Position& pos = bench_position;

namespace {

constexpr int POSITIONS = 64;
constexpr int TRIALS = 16;   // cells tried per position
constexpr int REPEATS = 100;  // passes over them per run

struct Game {
    std::vector<Cell> moves;  // colours alternate from colour 1
};

uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Stones near the others, as play has them: mostly a random candidate.
std::vector<Game> randomGames(uint16_t size, uint64_t seed) {
    std::vector<Game> games(POSITIONS);
    for (Game& game : games) {
        resetGame(pos, 0, size);
        const int stones = 20 + static_cast<int>(nextRandom(seed) % 41);
        Colour colour = 1;
        while (pos.ply < stones) {
            const CellList& near = pos.candidates;
            Cell cell = static_cast<Cell>(nextRandom(seed) % (size * size));
            if (near.count > 0 && nextRandom(seed) % 8 != 0) {
                int skip = static_cast<int>(nextRandom(seed) % near.count);
                FOR_EACH_CELL(c, near) {
                    if (skip-- == 0) cell = c;
                }
            }
            if (pos.board[cell] != 0) continue;
            makeMove(pos, cell, colour);
            game.moves.push_back(cell);
            colour = opp(colour);
        }
    }
    return games;
}

// ns spent making and taking back each trial cell REPEATS times.
template <void (*MAKE)(Position&, Cell, Colour), void (*UNMAKE)(Position&)>
double timePairs(const Cell* trials, int n, Colour colour, uint64_t& checksum) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < REPEATS; ++r)
        for (int i = 0; i < n; ++i) {
            MAKE(pos, trials[i], colour);
            checksum += static_cast<uint8_t>(pos.threat_counters[pos.ply][colour - 1][3]);
            UNMAKE(pos);
        }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
    double full_ns = 0, light_ns = 0, threat_ns = 0;
    long pairs = 0;
};

// One run over all games: ns of the full pairs, of the light pairs and of the
// threat searches' full pairs (the candidate update put off, never read).
Timing runOnce(const std::vector<Game>& games, uint16_t size, uint64_t& checksum) {
    Timing t;
    for (const Game& game : games) {
        resetGame(pos, 0, size);
        Colour colour = 1;
        for (Cell m : game.moves) makeMove(pos, m, colour), colour = opp(colour);
        Cell trials[TRIALS];
        int n = 0;
        FOR_EACH_CELL(c, pos.candidates) {
            if (n < TRIALS) trials[n++] = c;
        }
        t.full_ns += timePairs<makeMove, unmakeMove>(trials, n, colour, checksum);
        t.light_ns += timePairs<makeLight, unmakeLight>(trials, n, colour, checksum);
        t.threat_ns += timePairs<makeThreatMove, unmakeMove>(trials, n, colour, checksum);
        t.pairs += static_cast<long>(REPEATS) * n;
    }
    return t;
}

struct Spread {
    double median, low, high;
};

Spread spreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

long vmHwmKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (kb < 0 && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    startMatch(pos, 20);
    std::printf("peak resident memory after START 20: %ld KiB (%.1f MiB)\n", vmHwmKb(), vmHwmKb() / 1024.0);
    std::printf("%d runs, %d positions of 20..60 stones per size, up to %d cells x %d passes each\n", runs,
                POSITIONS, TRIALS, REPEATS);
    uint64_t checksum = 0;
    for (uint16_t size : {15, 20}) {
        startMatch(pos, size);
        const std::vector<Game> games = randomGames(size, 0x6D616B65ull + size);
        std::vector<double> full, light, threat;
        long pairs = 0;
        for (int r = 0; r < runs; ++r) {
            const Timing t = runOnce(games, size, checksum);
            full.push_back(t.full_ns / static_cast<double>(t.pairs));
            light.push_back(t.light_ns / static_cast<double>(t.pairs));
            threat.push_back(t.threat_ns / static_cast<double>(t.pairs));
            pairs = t.pairs;
        }
        const Spread f = spreadOf(full), l = spreadOf(light), h = spreadOf(threat);
        std::printf("%dx%d  full  make+unmake: median %7.1f ns/pair  (min %7.1f, max %7.1f)  %ld pairs a run\n",
                    size, size, f.median, f.low, f.high, pairs);
        std::printf("%dx%d  light make+unmake: median %7.1f ns/pair  (min %7.1f, max %7.1f)\n", size, size,
                    l.median, l.low, l.high);
        std::printf("%dx%d  threat make+unmake: median %6.1f ns/pair  (min %7.1f, max %7.1f)\n", size, size,
                    h.median, h.low, h.high);
    }
    std::printf("checksum %llu\n", static_cast<unsigned long long>(checksum));
    return 0;
}

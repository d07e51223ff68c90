// Times the table building that START does and the rebuilds of rule changes,
// on one thread, on two (a small tournament or CI machine) and on the burst
// of threads START uses here.
//
//   table_build_bench [runs]
//
// Prints the median of each figure over the runs, and the process's peak
// resident memory once the tables exist.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "position/thread_burst.h"
#include "search/hash_table.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakResidentKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

struct Figures {
    std::vector<double> freestyle, line20, rule20, same_class20, rule15, table;
};

template <typename F>
double timed(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return secondsSince(t0);
}

void runOnce(Figures& f) {
    f.freestyle.push_back(timed([] { buildFreestyleTables(); }));
    f.line20.push_back(timed([] { buildLineTables(0, 20); }));
    f.rule20.push_back(timed([] { ensureLineTables(1, 20); }));
    // Rule code 4 classifies as exact five too: nothing to rebuild.
    f.same_class20.push_back(timed([] { ensureLineTables(4, 20); }));
    f.rule15.push_back(timed([] { buildLineTables(1, 15); }));
    // A new size of transposition table: allocated, every page mapped.
    f.table.push_back(timed([] {
        resizeHashTable(DEFAULT_HASH_BYTES / 2);
        resizeHashTable(DEFAULT_HASH_BYTES);
    }));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    buildCellMaps();
    buildNeighbourTables();
    std::printf("runs %d, medians in ms          1 thread  2 threads  %d threads\n", runs, burstThreads());
    Figures one, two, burst;
    for (int r = 0; r < runs; ++r) {
        setBurstThreads(1);
        runOnce(one);
        setBurstThreads(2);
        runOnce(two);
        setBurstThreads(0);
        runOnce(burst);
    }
    const auto row = [&](const char* name, std::vector<double> Figures::*figure) {
        std::printf("%-32s %8.1f %10.1f %11.1f\n", name, 1000 * median(one.*figure), 1000 * median(two.*figure),
                    1000 * median(burst.*figure));
    };
    row("buildFreestyleTables", &Figures::freestyle);
    row("buildLineTables(0, 20)", &Figures::line20);
    row("rule 0 -> 1 on 20 x 20", &Figures::rule20);
    row("rule 1 -> 4 on 20 x 20", &Figures::same_class20);
    row("rule rebuild buildLineTables(1, 15)", &Figures::rule15);
    row("64 + 128 MiB hash tables mapped", &Figures::table);
    std::printf("peak resident memory             %.1f MB\n", peakResidentKb() / 1024.0);
    return 0;
}

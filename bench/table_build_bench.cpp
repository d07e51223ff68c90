// Times the table building that START does and a rule rebuild on 15 x 15.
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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    std::vector<double> start_build, freestyle, line20, rule15;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        buildCellMaps();
        buildNeighbourTables();
        buildFreestyleTables();
        const double f = secondsSince(t0);
        auto t1 = std::chrono::steady_clock::now();
        buildLineTables(0, 20);
        const double l = secondsSince(t1);
        start_build.push_back(secondsSince(t0));
        freestyle.push_back(f);
        line20.push_back(l);
        auto t2 = std::chrono::steady_clock::now();
        buildLineTables(1, 15);
        rule15.push_back(secondsSince(t2));
    }
    std::printf("runs                                   %d\n", runs);
    std::printf("START tables (geometry+freestyle+line) %.1f ms (median)\n", 1000 * median(start_build));
    std::printf("  buildFreestyleTables                 %.1f ms\n", 1000 * median(freestyle));
    std::printf("  buildLineTables(0, 20)               %.1f ms\n", 1000 * median(line20));
    std::printf("rule rebuild buildLineTables(1, 15)    %.1f ms\n", 1000 * median(rule15));
    std::printf("peak resident memory                   %.1f MB\n", peakResidentKb() / 1024.0);
    return 0;
}

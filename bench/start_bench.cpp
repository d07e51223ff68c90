// Whole-process wall times of START and of a rule change, and the engine's
// memory after them, measured as a manager sees them: each engine binary is
// started as a child process and driven over its pipes.
//
//   start_bench [runs] [engine ...]
//
// With several engines (e.g. this build and the previous commit's) the runs
// take them in turn, so that both see the same load, and the medians of each
// are shown with their ratio to the first engine. Times:
//   START 15 / START 20: from starting the process to its "OK";
//   rule 1 on 20: from sending "INFO rule 1" after START 20 to the reply of
//   the ABOUT sent with it (the rebuild of every 20 x 20 table);
//   caro on 15 / 20: the same for "INFO rule 8" after START 15, and after
//   the rule 1 above (the caro tables by end kind besides the base rule's),
//   with the memory after each;
//   RESTART, START 20 again: after a decision searched to a fixed depth on
//   a 20 x 20 board, to the "OK" (the new-game reset, with the table
//   cleared), with the default table and with a 1 MiB one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    std::vector<double> start15, start20, rule20, caro15, caro20;
    std::vector<double> restart, start_again, restart_small, start_again_small;
    long size15_kb = 0, peak15_kb = 0, size20_kb = 0, peak20_kb = 0;
    long caro15_kb = 0, caro_peak15_kb = 0, caro20_kb = 0, caro_peak20_kb = 0;
};

// Sends text and waits for a reply line; the time from the send, or -1.
double timedReply(EngineProcess& e, const std::string& text, Clock::time_point t0) {
    std::string line;
    if (!sendText(e, text) || !readLine(e, line, 30000)) return -1.0;
    return msSince(t0);
}

// A decision to depth 8 on a 20 x 20 board with a few stones: the game's
// slots and the table are dirty afterwards. True once the move line came.
bool searchedMove(EngineProcess& e) {
    if (!sendText(e, "INFO max_depth 8\nBOARD\n10,10,1\n11,10,2\n10,11,1\n12,12,2\n9,9,1\nDONE\n")) return false;
    std::string line;
    while (readLine(e, line, 30000))
        if (line.rfind("MESSAGE", 0) != 0) return true;
    return false;
}

// RESTART and then START 20 after a searched move, each timed to its OK.
bool timedResets(EngineProcess& e, std::vector<double>& restart, std::vector<double>& start_again) {
    if (!searchedMove(e)) return false;
    const double r = timedReply(e, "RESTART\n", Clock::now());
    if (!searchedMove(e)) return false;
    const double s = timedReply(e, "START 20\n", Clock::now());
    if (r < 0 || s < 0) return false;
    restart.push_back(r);
    start_again.push_back(s);
    return true;
}

bool runOnce(const char* engine, Figures& f) {
    EngineProcess e;
    auto t0 = Clock::now();
    if (!startEngine(e, engine)) return false;
    const double s15 = timedReply(e, "START 15\n", t0);
    f.size15_kb = processStatusKb(e, "VmSize");
    f.peak15_kb = processStatusKb(e, "VmPeak");
    const double c15 = timedReply(e, "INFO rule 8\nABOUT\n", Clock::now());
    f.caro15_kb = processStatusKb(e, "VmSize");
    f.caro_peak15_kb = processStatusKb(e, "VmPeak");
    closeAndWait(e);
    remainingOutput(e);

    EngineProcess g;
    t0 = Clock::now();
    if (!startEngine(g, engine)) return false;
    const double s20 = timedReply(g, "START 20\n", t0);
    f.size20_kb = processStatusKb(g, "VmSize");
    f.peak20_kb = processStatusKb(g, "VmPeak");
    if (!timedResets(g, f.restart, f.start_again)) return false;
    if (!sendText(g, "INFO hash_size 1024\n") || !timedResets(g, f.restart_small, f.start_again_small)) return false;
    if (!sendText(g, "INFO hash_size 0\n")) return false;
    const double r20 = timedReply(g, "INFO rule 1\nABOUT\n", Clock::now());
    const double c20 = timedReply(g, "INFO rule 8\nABOUT\n", Clock::now());
    f.caro20_kb = processStatusKb(g, "VmSize");
    f.caro_peak20_kb = processStatusKb(g, "VmPeak");
    closeAndWait(g);
    remainingOutput(g);
    if (s15 < 0 || s20 < 0 || r20 < 0 || c15 < 0 || c20 < 0) return false;
    f.caro15.push_back(c15);
    f.caro20.push_back(c20);
    f.start15.push_back(s15);
    f.start20.push_back(s20);
    f.rule20.push_back(r20);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 11;
    std::vector<const char*> engines;
    for (int i = 2; i < argc; ++i) engines.push_back(argv[i]);
    if (engines.empty()) engines.push_back(MORVANE_ENGINE_PATH);
    std::vector<Figures> figures(engines.size());
    for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < engines.size(); ++k)
            if (!runOnce(engines[k], figures[k])) {
                std::printf("engine %s did not answer\n", engines[k]);
                return 1;
            }
    std::printf("runs %d, medians in ms (ratio to the first engine)\n", runs);
    for (size_t k = 0; k < engines.size(); ++k) {
        const Figures& f = figures[k];
        const Figures& base = figures[0];
        std::printf("%s\n", engines[k]);
        std::printf("  START 15 -> OK        %7.1f  (%.2f)\n", median(f.start15), median(f.start15) / median(base.start15));
        std::printf("  START 20 -> OK        %7.1f  (%.2f)\n", median(f.start20), median(f.start20) / median(base.start20));
        std::printf("  rule 1 on 20 x 20     %7.1f  (%.2f)\n", median(f.rule20), median(f.rule20) / median(base.rule20));
        const auto row = [](const char* name, const std::vector<double>& v, const std::vector<double>& b) {
            std::printf("  %-21s %7.2f  (%.2f)\n", name, median(v), median(v) / median(b));
        };
        row("caro on 15 x 15", f.caro15, base.caro15);
        row("rule 1 -> caro on 20", f.caro20, base.caro20);
        row("RESTART", f.restart, base.restart);
        row("START 20 again", f.start_again, base.start_again);
        row("RESTART, 1 MiB table", f.restart_small, base.restart_small);
        row("START 20, 1 MiB table", f.start_again_small, base.start_again_small);
        std::printf("  after START 15: VmSize %.1f MiB, VmPeak %.1f MiB\n", f.size15_kb / 1024.0, f.peak15_kb / 1024.0);
        std::printf("  after START 20: VmSize %.1f MiB, VmPeak %.1f MiB\n", f.size20_kb / 1024.0, f.peak20_kb / 1024.0);
        std::printf("  after caro on 15: VmSize %.1f MiB, VmPeak %.1f MiB\n", f.caro15_kb / 1024.0,
                    f.caro_peak15_kb / 1024.0);
        std::printf("  after caro on 20: VmSize %.1f MiB, VmPeak %.1f MiB\n", f.caro20_kb / 1024.0,
                    f.caro_peak20_kb / 1024.0);
    }
    return 0;
}

// How balanced the engine's Swap2 proposals are by its own judgement, driven
// over the protocol as a manager drives it: one process plays a match of
// openings (RESTART between them, so the proposals vary as in a match).
//
//   swap2_balance_bench [proposals] [turn_ms] [engine]
//
// For each proposal (SWAP2BOARD with no stones): the answer of the same
// engine as the second player to it (SWAP2BOARD with the three stones), and
// then its own search of the proposed position with White to move, with
// timeout_turn turn_ms and INFO show_detail 1: the score of the last
// finished iteration, from White's side. When the second player placed two
// stones, the first player's answer to the five stones too. Prints every
// proposal, the distribution of the values, the choices and the answers'
// times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double at(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// Sends text and reads lines up to the first that is no MESSAGE; the
// MESSAGE lines go to messages.
bool answer(EngineProcess& e, const std::string& text, std::string& line, std::vector<std::string>* messages,
            double& ms) {
    const Clock::time_point t0 = Clock::now();
    if (!sendText(e, text)) return false;
    while (readLine(e, line, 60000)) {
        if (line.rfind("MESSAGE", 0) != 0) {
            ms = msSince(t0);
            return true;
        }
        if (messages) messages->push_back(line);
    }
    return false;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

std::string swap2Block(const std::vector<std::string>& stones) {
    std::string text = "SWAP2BOARD\n";
    for (const std::string& s : stones) text += s + "\n";
    return text + "DONE\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int proposals = argc > 1 ? std::atoi(argv[1]) : 40;
    const int turn_ms = argc > 2 ? std::atoi(argv[2]) : 1000;
    EngineProcess e;
    if (!startEngine(e, argc > 3 ? argv[3] : nullptr)) return 1;
    std::string line;
    double ms = 0.0;
    const std::string settings = "INFO rule 1\nINFO timeout_turn " + std::to_string(turn_ms) +
                                 "\nINFO timeout_match 100000000\nINFO time_left 100000000\nINFO show_detail 1\n";
    if (!answer(e, "START 15\n" + settings, line, nullptr, ms) || line != "OK") return 1;
    std::vector<double> proposal_values, second_values;
    std::vector<double> values, propose_ms, choose_ms, third_ms;
    int swaps = 0, stays = 0, two = 0, third_swaps = 0, third_stays = 0;
    for (int i = 0; i < proposals; ++i) {
        if (i > 0 && (!answer(e, "RESTART\n" + settings, line, nullptr, ms) || line != "OK")) return 1;
        std::vector<std::string> said;
        if (!answer(e, swap2Block({}), line, &said, ms)) return 1;
        propose_ms.push_back(ms);
        const std::vector<std::string> stones = words(line);
        if (stones.size() != 3) return std::printf("proposal %d: %s\n", i + 1, line.c_str()), 1;
        if (!answer(e, swap2Block(stones), line, &said, ms)) return 1;
        int own[2] = {0, 0}, own_depth[2] = {0, 0};  // the proposal's value, the second player's
        for (size_t k = 0; k < said.size() && k < 2; ++k)
            std::sscanf(said[k].c_str(), "MESSAGE swap2 value %d depth %d", &own[k], &own_depth[k]);
        proposal_values.push_back(own[0]);
        second_values.push_back(own[1]);
        choose_ms.push_back(ms);
        const std::string choice = line;
        const std::vector<std::string> added = words(choice);
        std::string third;
        if (choice == "SWAP") ++swaps;
        else if (added.size() == 1) ++stays;
        else ++two;
        if (added.size() == 2) {
            std::vector<std::string> five = stones;
            five.insert(five.end(), added.begin(), added.end());
            if (!answer(e, swap2Block(five), line, nullptr, ms)) return 1;
            third_ms.push_back(ms);
            third = line;
            ++(line == "SWAP" ? third_swaps : third_stays);
        }
        // The engine's own search of the proposal, White to move: its own
        // stones (White's) are 1 in the BOARD block.
        std::vector<std::string> messages;
        const std::string board = "BOARD\n" + stones[0] + ",2\n" + stones[1] + ",1\n" + stones[2] + ",2\nDONE\n";
        if (!answer(e, board, line, &messages, ms)) return 1;
        int depth = 0, score = 0;
        for (const std::string& m : messages) std::sscanf(m.c_str(), "MESSAGE depth %d score %d", &depth, &score);
        values.push_back(score);
        std::printf("%2d  %-18s proposed at %4d (depth %2d), second player's %4d (depth %2d): %-12s %s; "
                    "decision search %5d (depth %2d)\n",
                    i + 1, (stones[0] + " " + stones[1] + " " + stones[2]).c_str(), own[0], own_depth[0], own[1],
                    own_depth[1], choice.c_str(), third.empty() ? "" : ("first player: " + third).c_str(), score,
                    depth);
        std::fflush(stdout);
    }
    sendText(e, "END\n");
    closeAndWait(e);
    const auto spread = [](const char* what, const std::vector<double>& v) {
        double mean = 0.0;
        int within[3] = {0, 0, 0};
        for (double x : v) {
            mean += x / static_cast<double>(v.size());
            within[0] += std::abs(x) <= 50;
            within[1] += std::abs(x) <= 100;
            within[2] += std::abs(x) <= 200;
        }
        std::printf("%s: min %.0f, quartiles %.0f / %.0f / %.0f, max %.0f, mean %.1f; |value| <= 50: %d, <= 100: "
                    "%d, <= 200: %d of %zu\n",
                    what, at(v, 0.0), at(v, 0.25), at(v, 0.5), at(v, 0.75), at(v, 1.0), mean, within[0], within[1],
                    within[2], v.size());
    };
    std::printf("values for White to move (%d ms a search):\n", turn_ms);
    spread("  the proposer's (mean of two depths)", proposal_values);
    spread("  the second player's (mean of two depths)", second_values);
    spread("  the move decision's (its last iteration, an even depth)", values);
    std::printf("second player: SWAP (Black) %d, one stone (White) %d, two stones %d; after two stones the first "
                "player: SWAP (Black) %d, sixth stone (White) %d\n",
                swaps, stays, two, third_swaps, third_stays);
    std::printf("answer times, median / worst ms: proposal %.0f / %.0f, second player %.0f / %.0f, first player "
                "again %.0f / %.0f\n",
                at(propose_ms, 0.5), at(propose_ms, 1.0), at(choose_ms, 0.5), at(choose_ms, 1.0), at(third_ms, 0.5),
                at(third_ms, 1.0));
    return 0;
}

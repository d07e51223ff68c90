// The engine's memory as a manager sees it: VmSize and VmPeak of the engine
// process (from /proc/<pid>/status) after START and after a long game against
// a second engine process, on both boards, without a limit and under
// INFO max_memory 367001600 (350 MiB) and 67108864 (64 MiB).
//
//   memory_bench [engine moves per game] [turn ms] [engine]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/engine_game.h"
#include "tests/support/engine_process.h"

namespace {

bool startBoard(EngineProcess& e, const char* engine, int size, const std::string& settings) {
    std::string line;
    if (!startEngine(e, engine) || !sendText(e, "START " + std::to_string(size) + "\n" + settings + "ABOUT\n"))
        return false;
    while (readLine(e, line))
        if (line.rfind("name=", 0) == 0) return true;
    return false;
}

double mib(const EngineProcess& e, const char* field) { return processStatusKb(e, field) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
    const int moves = argc > 1 ? std::atoi(argv[1]) : 60;
    const int turn_ms = argc > 2 ? std::atoi(argv[2]) : 300;
    const char* engine = argc > 3 ? argv[3] : MORVANE_ENGINE_PATH;
    const std::string time_settings = "INFO timeout_turn " + std::to_string(turn_ms) +
                                      "\nINFO timeout_match 10000000\nINFO time_left 10000000\n";
    std::printf("%d engine moves a game, turn %d ms; MiB\n", moves, turn_ms);
    std::printf("board  max_memory   START: VmSize VmPeak   game: VmSize VmPeak  moves\n");
    for (const int size : {15, 20})
        for (const long limit : {0L, 367001600L, 67108864L}) {
            const std::string memory = limit ? "INFO max_memory " + std::to_string(limit) + "\n" : "";
            EngineProcess e, opponent;
            if (!startBoard(e, engine, size, memory + time_settings) ||
                !startBoard(opponent, engine, size, time_settings)) {
                std::printf("engine %s did not start\n", engine);
                return 1;
            }
            const double size_start = mib(e, "VmSize"), peak_start = mib(e, "VmPeak");
            const EngineGame game = playEngineGame(e, size, moves, &opponent);
            std::printf("%2d x %2d  %10ld   %13.1f %6.1f   %12.1f %6.1f  %5d %s\n", size, size, limit, size_start,
                        peak_start, mib(e, "VmSize"), mib(e, "VmPeak"), game.engine_moves, game.failure.c_str());
            closeAndWait(opponent);
            closeAndWait(e);
        }
    return 0;
}

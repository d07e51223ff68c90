// A long game against the engine over its protocol, for checks that need the
// engine to have thought through many moves (memory, time, state).
#pragma once

#include <string>

#include "tests/support/engine_process.h"

struct EngineGame {
    int engine_moves = 0;  // legal answers received
    std::string failure;   // empty while every answer was a legal move
};

// On a board of the given size that START has just set up, with whatever
// INFO the caller sent: the engine opens (BEGIN), then the other side
// answers, until the engine has answered engine_moves times or the board is
// nearly full. The other side is the opponent engine when one is given (set
// up the same way; a game between two searches), otherwise a fixed
// pseudo-random empty cell next to the engine's last stone (any empty cell
// when none is). MESSAGE lines are skipped; the game goes on past a five.
EngineGame playEngineGame(EngineProcess& engine, int size, int engine_moves, EngineProcess* opponent = nullptr);

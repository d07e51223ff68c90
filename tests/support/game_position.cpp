// The tests' name for the game position.
#include "tests/support/game_position.h"

#include "protocol/protocol_loop.h"

Position& pos = gamePosition();

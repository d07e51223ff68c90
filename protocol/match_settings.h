// The two routines that begin play, a new match (START) and a new game, and
// the manager's memory settings that START and INFO apply.
#pragma once

#include "position/position.h"
#include "search/search_settings.h"

// The manager's memory settings, kept across START and RESTART: the limit of
// the whole process in bytes (INFO max_memory; 0: none) and the table size
// asked for in bytes (INFO hash_size; 0: the default).
extern uint64_t max_memory;
extern uint64_t hash_request;
// The most any request gets (MAX_HASH_BYTES); a harness that runs the
// protocol in-process lowers it to bound what an input can allocate.
extern uint64_t hash_ceiling;
// Whether the MESSAGE about a limit too low has been written since the last
// change of either setting.
extern bool memory_warned;

// Whether INFO time_left has come since the game began (START, RESTART):
// until it does, the time left is the whole match time.
extern bool time_left_given;
// A new game's clock: time_left := timeout_match, none given yet.
void startGameClock();

// Gives the transposition table the size the memory settings allow next to
// the line tables of the board and the search threads' positions and stacks
// (emptying it when the size changes); writes
// one MESSAGE line when the limit leaves no room even for the smallest table.
void fitHashToMemory();

// Builds every table, loads the defaults and empties the game (START).
void startMatch(Position& pos, uint16_t size);
// Brings the Position to an empty board of the given rule and size.
void resetGame(Position& pos, uint16_t rule, uint16_t size);

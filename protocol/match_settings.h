// The two routines that begin play, a new match (START) and a new game, and
// the manager's memory settings that START and INFO apply.
#pragma once

#include "position/position.h"
#include "search/search_settings.h"

// The manager's memory settings, kept across START and RESTART: the limit of
// the whole process in bytes (INFO max_memory; 0: none), the table size
// asked for in bytes (INFO hash_size; 0: the default) and the thread count
// asked for (INFO thread_num, 1 to MAX_SEARCH_THREADS).
extern uint64_t max_memory;
extern uint64_t hash_request;
extern uint32_t thread_request;
// The most any request gets (MAX_HASH_BYTES); a harness that runs the
// protocol in-process lowers it to bound what an input can allocate. Half
// of the machine's memory caps it further.
extern uint64_t hash_ceiling;
// Whether the MESSAGE about a limit too low has been written since the last
// change of a memory setting or of the thread count.
extern bool memory_warned;

// Whether INFO time_left has come since the game began (START, RESTART):
// until it does, the time left is the whole match time.
extern bool time_left_given;
// A new game's clock: time_left := timeout_match, none given yet.
void startGameClock();

// Gives the transposition table and the helper threads the memory the
// settings allow next to the line tables of the board (emptying the table
// when its size changes), once START has built the tables; before that it
// only keeps the settings, and nothing is allocated. Under a limit the table
// gives way first, then the threads, down to one thread and the smallest
// table, with one MESSAGE line when the limit takes threads or leaves no room
// even for that. A hash_size beyond half of the machine's memory is cut to
// it, said in one MESSAGE line. Without a limit the default table gives way
// to the helper threads beyond DEFAULT_PROCESS_BYTES.
void fitHashToMemory();

// Builds every table, loads the defaults and empties the game (START).
void startMatch(Position& pos, uint16_t size);
// Brings the Position to an empty board of the given rule and size.
void resetGame(Position& pos, uint16_t rule, uint16_t size);

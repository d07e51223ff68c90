// The threat searches at the root on several threads: the opponent-VCT test
// after each root move, and the engine's own VCT over its root moves.
//
// Each root move's test is independent of the others and the threat searches
// read and write only their position (never the transposition table), so the
// moves can be shared out among threads that each search a copy of the
// position of their own. The results are the ones of the sequential order,
// move by move, whatever the thread count, as long as no budget cuts the
// searches short.
#pragma once

#include <cstddef>
#include <cstdint>

#include "position/position.h"

// Threads the root tests may use, counting the caller's, at most.
constexpr uint32_t MAX_SEARCH_THREADS = 16;

// Starts the helper threads for threads threads in all (1: none) and
// allocates their positions, between decisions; never during a search. The
// helpers sleep between stages; they are joined when the count changes and at
// exit. Returns the count it provides for, threads capped at
// MAX_SEARCH_THREADS.
uint32_t prepareSearchThreads(uint32_t threads);
// Bytes the helpers take: their positions and their threads' stacks.
size_t searchThreadBytes();

// loses[i] := the opponent of engine wins by VCT (depth vct_depth - 2) after
// engine plays the i-th cell of moves, for every cell of moves. threads is the
// number of threads to use (at most what prepareSearchThreads provided for);
// pos and its threat deadline are what the sequential test would use.
void findOpponentVcts(Position& pos, const CellList& moves, Colour engine, uint32_t threads, bool* loses);

// searchVct(pos, vct_depth, engine, engine, best_move, -SCORE_INF, SCORE_INF,
// true), the engine's own VCT, with its root moves shared out among threads
// threads: the same score, move and node count as long as no budget cuts
// the searches short, since the result is read off the root moves' searches in their order up to the
// first win, whichever thread finished first. The searches after a win are
// abandoned.
Score findOwnVct(Position& pos, Colour engine, uint32_t threads, Cell& best_move);

// The main search: fail-hard negamax alpha-beta over a Position with
// the transposition table, and the two-ply ordering of the root moves.
#pragma once

#include <atomic>

#include "position/position.h"

// Clock reading (ms) from which alphaBeta measures its time budget.
extern int64_t search_start;
// Calls of alphaBeta since the counter was last reset (bench and reports).
extern uint64_t alpha_beta_nodes;

// side must be the side to move. With time_budget != 0 the search is
// bounded: it sets search_aborted and returns the value worst for
// the engine once clock - search_start reaches time_budget * 1000, pos's
// node limit is passed or a stop is requested (a budget of 1e9 or more
// bounds nodes only); the clock is read at the root and
// then every CLOCK_CHECK_INTERVAL nodes. At the root it refills root_results for the moves of
// the current move_list.
Score alphaBeta(Position& pos, int depth, Colour side, Cell& best_move, Score alpha, Score beta, bool at_root, double time_budget);

// alphaBeta at the root on a helper thread of the parallel search: the
// same search, with time_budget != 0, but it leaves alpha_beta_nodes alone
// (it counts in pos.nodes only) and stores pos.nodes into nodes_out after each
// root move, for the analysis lines.
Score helperAlphaBeta(Position& pos, int depth, Colour side, Cell& best_move, Score alpha, Score beta,
                      double time_budget, std::atomic<uint64_t>& nodes_out);

// Fills the current move_list for engine_colour: the threat replies, or the
// best root_move_limit candidates by a depth-1 look-ahead.
void orderRootMoves(Position& pos);

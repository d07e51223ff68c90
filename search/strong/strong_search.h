// The strong profile's alpha-beta stage: iterative deepening a ply at a
// time, principal-variation search in aspiration windows, the table's move
// and killer moves first, late-move reductions, fours searched beyond the
// horizon, the other side's VCF tested at the frontier and an evaluation
// that knows the cells where one stone makes two threats. It runs on the
// root moves the threat stages left, under the same budget and limits as
// the exact profile's stage.
#pragma once

#include "position/position.h"

// The engine's move among the current move_list (at least two cells) for
// engine_colour, searched within time_budget seconds from now (1e9 or more:
// bounded by the node and depth limits only). Writes its MESSAGE lines.
Cell strongDeepening(Position& pos, double time_budget);
// The same search with no time budget and no depth limit but its own, until
// the stop request, writing nothing: the opponent's time, for the table it
// fills.
void strongPonder(Position& pos);

// Nodes the strong search visited on the calling thread since the counter
// was last reset.
extern thread_local uint64_t strong_nodes;

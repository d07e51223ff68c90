// VCF: victory by continuous fours. The attacker makes a four with every move,
// the defender must answer on the five cell; whoever faces a four has exactly
// one move, the block.
#pragma once

#include "position/position.h"
#include "threats/threat_moves.h"

// Fail-hard negamax from the point of view of side. A result above
// WIN_THRESHOLD with attacker = side at the root is a forced win whose first
// move is best_move. The outermost call passes at_root = true.
Score searchVcf(Position& pos, int depth, Colour attacker, Colour side, Cell& best_move, Score alpha, Score beta, bool at_root);

// searchVcf(pos, depth, side, side, best_move, alpha, beta, true) at a root
// where the caller already knows what the root would find: checkOutcome
// leaves it undecided, depth > 0, the opponent has no four, and fours holds
// side's four cells in the candidates' order. So the caller may list them
// without bringing the candidate list up to date.
Score searchVcfFromFours(Position& pos, int depth, Colour side, const ThreatMoves& fours, Cell& best_move, Score alpha,
                         Score beta);

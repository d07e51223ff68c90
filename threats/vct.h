// VCT: victory by continuous threats. The attacker plays a four or a live
// three with every move; the defender answers a four on its five cell, and a
// live three on a defence cell or with a counter-four, after first trying a
// VCF of its own.
#pragma once

#include "position/position.h"
#include "threats/threat_moves.h"

// Counter-VCF depth for the defender at VCT depth d: d rounded up to even.
extern const uint16_t vcf_depth_for_vct[39];

// Fail-hard negamax from the point of view of side, as searchVcf. A call
// with at_root = false searches a node below a root whose last stone was
// made on pos itself: the node reads that make's log of mask changes.
Score searchVct(Position& pos, int depth, Colour attacker, Colour side, Cell& best_move, Score alpha, Score beta, bool at_root);

// The root moves searchVct gives the attacker, in the order it tries them:
// for searching them apart (on several threads).
void listVctRootMoves(Position& pos, Colour attacker, ThreatMoves& moves);

// The root node of searchVct(pos, depth, attacker, attacker, .., at_root =
// true) up to its loop over the moves, counting its node as the search does:
// true when the node ends there, with its score; otherwise false, with its
// moves listed in the order the loop tries them. For searching a root's moves
// apart (on several threads). move: what the root writes as its best move
// when it ends there (the move that realises a win found at once), or NONE16.
bool vctRootEndsEarly(Position& pos, int depth, Colour attacker, ThreatMoves& moves, Score& score, Cell& move);
// What that root loop's search of one of its moves gives from the loop's
// alpha so far, made and taken back as the loop does.
Score searchVctRootMove(Position& pos, int depth, Colour attacker, Cell move, Score alpha);
// What the loop of a VCT node below the root (side to move, depth left) gets
// from one of its moves, from the loop's alpha and beta: the move's score
// bounded by them, as the loop's own search of it gives it. line_ply is the
// ply the search's root stands at; pos holds the makes since then. For
// sharing a node's moves among threads.
Score searchVctSibling(Position& pos, int line_ply, int depth, Colour attacker, Colour side, Cell move, Score alpha,
                       Score beta);

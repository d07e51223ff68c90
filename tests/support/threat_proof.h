// An independent check of the threat searches' wins: an AND-OR proof search
// in which the defender may play every empty cell within two cells of a
// stone, and the attacker a threat move (one after which it could make a
// five, or a straight four: read off the board here, not from the searches'
// key cells) or the block of the defender's five cell. Fives, overlines and
// Renju fouls are read off the board too, with the exact foul test; under
// caro a five is judged as the manager judges it, and a five cell is
// blocked on every cell where one stone leaves no five cell. The
// searches only suggest which attacker move to try first; a suggestion is
// checked like any other move.
#pragma once

#include <cstdint>

enum class Verdict { CONFIRMED, LONGER, REFUTED, UNDECIDED };

// Whether the side to move of the test position wins within plies plies
// (its five stands by then, whatever the defender does). REFUTED: not within
// plies; LONGER: then within depth + 4 plies (depth: the search's);
// UNDECIDED: the node budget ran out before either was shown. The position
// is left as found.
Verdict proveWin(int plies, int depth, uint64_t budget = 300000);

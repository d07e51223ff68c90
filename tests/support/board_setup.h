// Setting up test positions from a readable diagram or a move list, and a
// snapshot that tells whether a search left the Position as it found it.
//
// Stones are placed with makeMove, colours alternating as in a game, so every
// counter, mask, stretch, candidate list and threat-stone list is exactly what
// play would have produced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "position/position.h"
#include "tests/support/game_position.h"

// An empty board of rule and size, with the default search parameters. The
// tables the board needs are built on first use; later calls rebuild only
// what the rule changes.
void newGame(uint16_t rule, uint16_t size);

inline Cell cellAt(int x, int y) { return static_cast<Cell>(x + y * pos.size); }

// Marks of a diagram: letter 'a' + i names cell marks[i] (NONE16 if absent).
struct Marks {
    Cell cells[26];
    Cell operator[](char letter) const { return cells[letter - 'a']; }
};

// Starts a new game and places a diagram, one board row a line from the top
// (leading blanks and blank lines are skipped, so a raw string literal can be
// indented): 'X' a stone of colour 1, 'O' a stone of colour 2, '.' an empty
// cell, a lowercase letter an empty cell remembered in the Marks. The first
// character of the first row lands on (x0, y0). Stones are made in reading
// order, X and O alternating, X first (O first when O has more stones); the
// colour with more stones places its surplus last. So the region read last
// was touched last and its cells lead the candidate list.
Marks setupDiagram(uint16_t rule, uint16_t size, const char* diagram, int x0 = 0, int y0 = 0);

// Makes "x,y x,y ..." with alternating colours, starting with the side to
// move; false (and the list stops) at a malformed token, an off-board or an
// occupied cell.
bool playMoves(const char* moves);

// A case description as a test name: every character that is no letter or
// digit becomes '_'.
std::string testName(const char* text);

// A picture of the board ('X', 'O', '.'), one row a line.
std::string boardText();

// Everything a search must restore: board, ply, side to move, hash, the
// stone lists, the stretches, and the counters, masks and candidates of the
// slots 0..ply. The slots above ply are scratch for the search and not held.
struct Snapshot {
    Position* saved;  // a static copy, one snapshot alive at a time
};
Snapshot takeSnapshot();
// Empty when the Position matches the snapshot, else the first field that
// differs.
std::string differenceFrom(const Snapshot& snapshot);
// Byte equality of the whole Position, slots above ply and the last-move
// delta included: for operations that must not have made a single trial.
bool identicalBytes(const Snapshot& snapshot);

// One threat search (searchVcf or searchVct) over the full window, and what it
// left behind.
using ThreatSearch = Score (*)(Position& pos, int depth, Colour attacker, Colour side, Cell& best_move, Score alpha, Score beta,
                               bool at_root);
struct SearchRun {
    Score score;
    Cell best_move;      // starts as NONE16: a search that never raises alpha keeps it
    uint64_t makes;      // makes of both kinds: the search's node count
    // Empty when the Position is the one before, byte for byte where it
    // matters, and matches its from-scratch recount; else what differs.
    std::string damage;
};
SearchRun runSearch(ThreatSearch search, int depth, Colour attacker, Colour side, bool at_root = true);

// The decision on the current position (chooseMove) with the MESSAGE lines
// it wrote caught.
struct CaughtDecision {
    Cell move;
    std::string messages;
};
CaughtDecision decideCatchingMessages();

// The first lines of an opening file of ../shared/data/openings (at most
// limit, empty lines skipped); none when the file cannot be read.
std::vector<std::string> openingLines(const char* file, size_t limit);

// The proof search of threat_proof.h.
#include "tests/support/threat_proof.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "patterns/move_making.h"
#include "position/position.h"
#include "tests/support/game_position.h"
#include "tests/support/rule_judge.h"
#include "threats/renju_foul.h"
#include "threats/search_clock.h"
#include "threats/sound_threats.h"
#include "threats/vcf.h"
#include "threats/vct.h"

namespace {

constexpr int DX[4] = {1, 0, 1, 1};
constexpr int DY[4] = {0, 1, 1, -1};

bool onBoard(int x, int y) { return x >= 0 && y >= 0 && x < pos.size && y < pos.size; }

bool caro() { return pos.rule == 8 || pos.rule == 9; }

// The row of colour through the empty cell c along direction d, c counted;
// blocked counts its ends on the other colour's stones (the edge is none).
int rowThrough(Cell c, Colour colour, int d, int* blocked = nullptr) {
    const int x0 = c % pos.size, y0 = c / pos.size;
    int n = 1;
    if (blocked != nullptr) *blocked = 0;
    for (int s = -1; s <= 1; s += 2) {
        int x = x0 + s * DX[d], y = y0 + s * DY[d];
        for (; onBoard(x, y) && pos.board[x + y * pos.size] == colour; x += s * DX[d], y += s * DY[d]) ++n;
        if (blocked != nullptr && onBoard(x, y) && pos.board[x + y * pos.size] == opp(colour)) ++*blocked;
    }
    return n;
}

// A stone of colour on the empty cell c wins: five in a row, exactly five
// for rule 1 and for the first player under Renju; under caro as the
// manager judges it (rowWins of the rule judge).
bool makesFive(Cell c, Colour colour) {
    const bool exact = pos.rule == 1 || (pos.rule == 4 && colour == pos.first_colour);
    for (int d = 0; d < 4; ++d) {
        int blocked = 0;
        const int n = rowThrough(c, colour, d, &blocked);
        if (caro() ? rowWins(pos.rule, n, blocked) : exact ? n == 5 : n >= 5) return true;
    }
    return false;
}

// Every cell where colour would win at once.
std::vector<Cell> allFiveCells(Colour colour) {
    std::vector<Cell> cells;
    for (int e = 0; e < pos.size * pos.size; ++e)
        if (pos.board[e] == 0 && makesFive(static_cast<Cell>(e), colour)) cells.push_back(static_cast<Cell>(e));
    return cells;
}

// The empty cells where a stone of the other colour leaves colour none of
// its five cells (a stone never makes a new one for the other colour). Under
// caro it may stand beside a row of five as well as on it: every cell within
// six steps of a five cell on its lines is tried.
std::vector<Cell> stopsOfFives(Colour colour, const std::vector<Cell>& fives) {
    std::vector<Cell> tried, stops;
    for (Cell f : fives) {
        const int x0 = f % pos.size, y0 = f / pos.size;
        for (int d = 0; d < 4; ++d)
            for (int k = -6; k <= 6; ++k) {
                const int x = x0 + k * DX[d], y = y0 + k * DY[d];
                if (!onBoard(x, y) || pos.board[x + y * pos.size] != 0) continue;
                const Cell r = static_cast<Cell>(x + y * pos.size);
                bool listed = false;
                for (Cell t : tried) listed = listed || t == r;
                if (listed) continue;
                tried.push_back(r);
                pos.board[r] = opp(colour);
                bool stopped = true;
                for (Cell g : fives) stopped = stopped && (g == r || !makesFive(g, colour));
                pos.board[r] = 0;
                if (stopped) stops.push_back(r);
            }
    }
    return stops;
}

// The first player under Renju loses by a foul; a five is never one.
bool legal(Cell c, Colour colour) {
    return pos.rule != 4 || colour != pos.first_colour || !isRenjuFoul(pos, c);
}

// Up to two cells where colour would make a five.
int fiveCells(Colour colour, Cell* out) {
    int n = 0;
    for (int e = 0; e < pos.size * pos.size && n < 2; ++e)
        if (pos.board[e] == 0 && makesFive(static_cast<Cell>(e), colour)) out[n++] = static_cast<Cell>(e);
    return n;
}

// Five cells of colour on the lines through c (within four steps), at most two.
int fiveCellsNear(Cell c, Colour colour) {
    const int x0 = c % pos.size, y0 = c / pos.size;
    Cell found = NONE16;
    for (int d = 0; d < 4; ++d)
        for (int k = -4; k <= 4; ++k) {
            const int x = x0 + k * DX[d], y = y0 + k * DY[d];
            if (k == 0 || !onBoard(x, y)) continue;
            const Cell e = static_cast<Cell>(x + y * pos.size);
            if (pos.board[e] != 0 || e == found || !makesFive(e, colour)) continue;
            if (found != NONE16) return 2;
            found = e;
        }
    return found != NONE16 ? 1 : 0;
}

bool nearStone(Cell c) {
    const int x0 = c % pos.size, y0 = c / pos.size;
    for (int y = y0 - 2; y <= y0 + 2; ++y)
        for (int x = x0 - 2; x <= x0 + 2; ++x)
            if (onBoard(x, y) && pos.board[x + y * pos.size] != 0) return true;
    return false;
}

// A trial stone on the board alone (the proof's own reads need no more).
struct TrialStone {
    Cell c;
    TrialStone(Cell cell, Colour colour) : c(cell) { pos.board[c] = colour; }
    ~TrialStone() { pos.board[c] = 0; }
};

// What a stone of colour on the empty cell c threatens: 2 a win next move
// (two five cells), 1 a four, 0 a three (a legal cell on its lines then
// makes two five cells), -1 nothing.
int threatOf(Cell c, Colour colour) {
    TrialStone stone(c, colour);
    const int fives = fiveCellsNear(c, colour);
    if (fives > 0) return fives;
    const int x0 = c % pos.size, y0 = c / pos.size;
    for (int d = 0; d < 4; ++d)
        for (int k = -4; k <= 4; ++k) {
            const int x = x0 + k * DX[d], y = y0 + k * DY[d];
            if (k == 0 || !onBoard(x, y)) continue;
            const Cell f = static_cast<Cell>(x + y * pos.size);
            if (pos.board[f] != 0) continue;
            bool straight;
            {
                TrialStone next(f, colour);
                straight = fiveCellsNear(f, colour) >= 2;
            }
            if (straight && legal(f, colour)) return 0;
        }
    return -1;
}

// The proof search for one attacker, with a memo per position and bound
// and a node budget (beyond it nothing more is confirmed).
struct Proof {
    Colour attacker;
    uint64_t nodes = 0;
    uint64_t budget = 300000;
    uint64_t hint_nodes = 200000;  // for each suggestion
    bool exhausted = false;
    std::unordered_map<uint64_t, int> won_within, held_for;  // by hash and side to move

    uint64_t key() const { return pos.hash * 2 + (pos.side_to_move == attacker); }

    // The engine's searches as a hint: their first move of a win.
    Cell hint(int plies) {
        const bool sound = sound_threats;
        sound_threats = true;
        armThreatDeadline(pos, NO_DEADLINE);
        const uint64_t limit = pos.node_limit;
        pos.node_limit = pos.nodes + hint_nodes;
        Cell m = NONE16;
        // Depth d finds fives up to d + 3 plies away (an open four at its
        // last node): the suggestion must fit in plies.
        const int depth = plies - 3;
        Score v = searchVcf(pos, depth < 30 ? depth : 30, attacker, attacker, m, -SCORE_INF, SCORE_INF, true);
        if (!(v > WIN_THRESHOLD) || pos.threat_timed_out) {
            m = NONE16;
            armThreatDeadline(pos, NO_DEADLINE);
            v = searchVct(pos, depth < 20 ? depth : 20, attacker, attacker, m, -SCORE_INF, SCORE_INF, true);
            if (!(v > WIN_THRESHOLD) || pos.threat_timed_out) m = NONE16;
        }
        pos.node_limit = limit;
        sound_threats = sound;
        return m;
    }

    // The attacker, to move, makes a five within plies plies.
    bool attackerWins(int plies) {
        if (plies < 1 || exhausted) return false;
        const Colour a = attacker, o = opp(attacker);
        const int cells = pos.size * pos.size;
        for (int e = 0; e < cells; ++e)
            if (pos.board[e] == 0 && makesFive(static_cast<Cell>(e), a)) return true;
        if (plies < 3) return false;
        Cell theirs[2];
        int their_fives = fiveCells(o, theirs);
        std::vector<Cell> their_stops;
        if (caro() && their_fives > 0) {
            // Under caro the block is any cell that stops all of them.
            their_stops = stopsOfFives(o, allFiveCells(o));
            their_fives = their_stops.empty() ? 2 : 1;
        } else if (their_fives == 1) {
            their_stops.push_back(theirs[0]);
        }
        if (their_fives >= 2) return false;
        const auto seen = won_within.find(key());
        if (seen != won_within.end() && seen->second <= plies) return true;
        const auto held = held_for.find(key());
        if (held != held_for.end() && held->second >= plies) return false;
        if (++nodes > budget) return exhausted = true, false;

        // The block of the defender's five is the one move; otherwise wins
        // next move first, then the hint, then every other threat.
        if (their_fives == 1) {
            for (Cell block : their_stops) {
                if (legal(block, a) && tryMove(block, plies)) return remember(plies);
                if (exhausted) return false;
            }
            if (!exhausted) held_for[key()] = plies;
            return false;
        }
        std::vector<Cell> near;
        for (int e = 0; e < cells; ++e)
            if (pos.board[e] == 0 && nearStone(static_cast<Cell>(e))) near.push_back(static_cast<Cell>(e));
        for (Cell c : near) {
            bool straight;
            {
                TrialStone stone(c, a);
                straight = fiveCellsNear(c, a) >= 2;
            }
            if (straight && legal(c, a)) {
                if (tryMove(c, plies)) return remember(plies);
                if (exhausted) return false;
            }
        }
        const Cell h = hint(plies);
        if (h != NONE16 && pos.board[h] == 0 && threatOf(h, a) >= 0 && legal(h, a)) {
            if (tryMove(h, plies)) return remember(plies);
            if (exhausted) return false;
        }
        std::vector<Cell> fours, threes;
        for (Cell c : near) {
            if (c == h) continue;
            const int t = threatOf(c, a);
            if (t == 1) fours.push_back(c);
            else if (t == 0 && plies >= 5) threes.push_back(c);
        }
        for (const std::vector<Cell>* list : {&fours, &threes})
            for (Cell c : *list) {
                if (!legal(c, a)) continue;
                if (tryMove(c, plies)) return remember(plies);
                if (exhausted) return false;
            }
        if (!exhausted) held_for[key()] = plies;
        return false;
    }

    bool tryMove(Cell m, int plies) {
        makeMove(pos, m, attacker);
        const bool won = defenderLoses(plies - 1);
        unmakeMove(pos);
        return won;
    }

    bool remember(int plies) {
        won_within[key()] = plies;
        return true;
    }

    // The defender, to move, cannot stop a five of the attacker within plies
    // plies (counted from its move).
    bool defenderLoses(int plies) {
        if (plies < 2 || exhausted) return false;
        const Colour a = attacker, o = opp(attacker);
        Cell cells_of[2];
        if (fiveCells(o, cells_of) > 0) return false;
        const int fives = fiveCells(a, cells_of);
        std::vector<Cell> replies;
        if (caro() && fives > 0) {
            // Under caro every cell that stops all of the attacker's fives.
            replies = stopsOfFives(a, allFiveCells(a));
            if (replies.empty()) return true;
        } else if (fives >= 2) {
            return true;
        } else if (fives == 1) {
            replies.push_back(cells_of[0]);
        } else {
            for (int e = 0; e < pos.size * pos.size; ++e)
                if (pos.board[e] == 0 && nearStone(static_cast<Cell>(e))) replies.push_back(static_cast<Cell>(e));
        }
        for (Cell r : replies) {
            if (!legal(r, o)) continue;  // a foul loses at once
            makeMove(pos, r, o);
            const bool won = attackerWins(plies - 1);
            unmakeMove(pos);
            if (!won) return false;
        }
        return true;
    }
};

}  // namespace

Verdict proveWin(int plies, int depth, uint64_t budget) {
    Proof p;
    p.attacker = pos.side_to_move;
    p.budget = budget;
    const uint64_t nodes = pos.nodes, limit = pos.node_limit;
    pos.node_limit = UINT64_MAX;
    Verdict v = p.attackerWins(plies) ? Verdict::CONFIRMED : p.exhausted ? Verdict::UNDECIDED : Verdict::REFUTED;
    if (v == Verdict::REFUTED && depth + 4 > plies) {
        // Refuted at its length: a win still, only longer? A budget spent
        // here leaves the refutation standing.
        Proof longer;
        longer.attacker = p.attacker;
        longer.budget = budget;
        if (longer.attackerWins(depth + 4)) v = Verdict::LONGER;
    }
    pos.nodes = nodes;
    pos.node_limit = limit;
    return v;
}

// Test positions from diagrams and move lists; Position snapshots.
#include "tests/support/board_setup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "protocol/match_settings.h"
#include "search/decision.h"
#include "tests/support/game_position.h"
#include "tests/support/recount.h"
#include "threats/search_clock.h"

// Puts the shared game position into a known state by playing stones through makeMove, and tells
// afterwards whether a search has disturbed it. newGame has to come first, since the coordinates
// depend on pos.size; setupDiagram calls it itself, playMoves does not. takeSnapshot copies the
// position into one static record that differenceFrom and identicalBytes compare with. runSearch
// takes a snapshot of its own, so a Snapshot the caller took earlier then shows the position as it
// was just before that search.
void newGame(uint16_t rule, uint16_t size) {
    // What START and INFO rule build, but only the line lengths the board
    // can hold: a 15 x 15 game never looks up a stretch longer than 15, and
    // the 2^20 entries of length 20 would cost most of a short test's time.
    static bool geometry_built = false;
    // Neither the rule nor the size goes into these tables, so one build per process serves every
    // later game.
    if (!geometry_built) {
        buildCellMaps();
        buildNeighbourTables();
        geometry_built = true;
    }
    ensureFreestyleTables();
    ensureLineTables(rule, size);
    loadDefaultParams();
    resetGame(pos, rule, size);
    // A deadline left passed by an earlier test would stop every search.
    armThreatDeadline(pos, NO_DEADLINE);
}

Marks setupDiagram(uint16_t rule, uint16_t size, const char* diagram, int x0, int y0) {
    newGame(rule, size);
    Marks marks;
    for (Cell& c : marks.cells) c = NONE16;
    std::vector<Cell> stones[2];
    int y = y0;
    const char* p = diagram;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\n' || *p == '\0') {  // a blank line is no row
            if (*p == '\n') ++p;
            continue;
        }
        // The row loop stops on the line end without consuming it; the next outer turn skips it as
        // a blank line, so y advances once per row. The diagram must fit the board from (x0, y0):
        // at size 15, x = 15 and y = 0 give cell 15, which is the start of the next row.
        for (int x = x0; *p != '\n' && *p != '\0'; ++x, ++p) {
            const Cell cell = cellAt(x, y);
            if (*p == 'X') stones[0].push_back(cell);
            if (*p == 'O') stones[1].push_back(cell);
            if (*p >= 'a' && *p <= 'z') marks.cells[*p - 'a'] = cell;
        }
        ++y;
    }
    const int first = stones[1].size() > stones[0].size() ? 1 : 0;
    const size_t longest = std::max(stones[0].size(), stones[1].size());
    // With 2 X and 4 O, first is 1 and the stones go down as O X O X O O: once the shorter list
    // runs out, one colour moves several times in a row.
    for (size_t i = 0; i < longest; ++i)
        for (int k : {first, 1 - first})
            if (i < stones[k].size()) makeMove(pos, stones[k][i], static_cast<Colour>(k + 1));
    return marks;
}

bool playMoves(const char* moves) {
    Colour colour = pos.side_to_move;
    const char* p = moves;
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == '\0') return true;
        int x = 0, y = 0, used = 0;
        // %n stores the characters consumed and is not counted in the result, so 2 means both
        // numbers were read. For "7,7 8,8" used is 3, which leaves p on the blank.
        if (std::sscanf(p, "%d,%d%n", &x, &y, &used) != 2) return false;
        p += used;
        // The range tests come first, so the board is indexed only with a cell on it. Moves made
        // before a bad token stay on the board.
        if (x < 0 || y < 0 || x >= pos.size || y >= pos.size || pos.board[cellAt(x, y)] != 0) return false;
        makeMove(pos, cellAt(x, y), colour);
        colour = opp(colour);
    }
}

std::string testName(const char* text) {
    std::string name;
    // The cast matters because isalnum is undefined for negative char values.
    for (const char* p = text; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

std::string boardText() {
    std::string text;
    for (int y = 0; y < pos.size; ++y) {
        // The cell value is the index: 0 empty, 1 X, 2 O.
        for (int x = 0; x < pos.size; ++x) text += ".XO"[pos.board[cellAt(x, y)]];
        text += '\n';
    }
    return text;
}

namespace {

Position saved_position;

// Follows the links from the front, so two lists with the same cells in another order differ,
// while nodes outside the list are ignored.
bool sameList(const CellList& a, const CellList& b) {
    if (a.count != b.count) return false;
    Cell u = front(a), v = front(b);
    while (u != LIST_END && v != LIST_END) {
        if (u != v) return false;
        u = a.nodes[u].next;
        v = b.nodes[v].next;
    }
    return u == v;
}

}  // namespace

Snapshot takeSnapshot() {
    // pos is a reference, so sizeof pos is the size of the whole Position. The raw copy takes
    // padding too, which the memcmp in identicalBytes relies on.
    std::memcpy(static_cast<void*>(&saved_position), &pos, sizeof pos);
    return {&saved_position};
}

// ply is compared first, so the slot loop below covers the same slots in both records.
std::string differenceFrom(const Snapshot& snapshot) {
    const Position& s = *snapshot.saved;
    if (pos.ply != s.ply) return "ply";
    if (pos.side_to_move != s.side_to_move) return "side_to_move";
    if (pos.hash != s.hash) return "hash";
    if (std::memcmp(pos.board, s.board, sizeof pos.board) != 0) return "board";
    if (!sameList(pos.played, s.played)) return "played";
    for (int k = 0; k < 2; ++k)
        if (!sameList(pos.threat_stones[k], s.threat_stones[k])) return "threat_stones";
    if (std::memcmp(pos.line_stones, s.line_stones, sizeof pos.line_stones) != 0) return "line_stones";
    if (std::memcmp(pos.cell_masks, s.cell_masks, sizeof pos.cell_masks) != 0) return "cell_masks";
    if (!sameList(pos.candidates, s.candidates)) return "candidates";
    // At ply 2 this compares the counters of slots 0, 1 and 2, but the undo marks of slots 1 and 2
    // only.
    for (int p = 0; p <= pos.ply; ++p) {
        const std::string slot = " of slot " + std::to_string(p);
        if (std::memcmp(pos.threat_counters[p], s.threat_counters[p], sizeof pos.threat_counters[p]) != 0)
            return "threat_counters" + slot;
        if (p > 0 && std::memcmp(&pos.undo_marks[p], &s.undo_marks[p], sizeof pos.undo_marks[p]) != 0)
            return "undo_marks" + slot;
    }
    // The logs that take the game's own moves back, field by field (their
    // records have padding).
    if (pos.mask_undo_count != s.mask_undo_count) return "mask_undo_count";
    for (int i = 0; i < pos.mask_undo_count; ++i)
        if (pos.mask_undo[i].mask != s.mask_undo[i].mask || pos.mask_undo[i].cell != s.mask_undo[i].cell)
            return "mask_undo";
    if (pos.node_undo_count != s.node_undo_count) return "node_undo_count";
    for (int i = 0; i < pos.node_undo_count; ++i) {
        const NodeUndo &a = pos.node_undo[i], &b = s.node_undo[i];
        if (a.cell != b.cell || a.moved != b.moved || a.in_list != b.in_list || a.next != b.next || a.prev != b.prev)
            return "node_undo";
    }
    return "";
}

bool identicalBytes(const Snapshot& snapshot) {
    return std::memcmp(static_cast<const void*>(&pos), snapshot.saved, sizeof pos) == 0;
}

SearchRun runSearch(ThreatSearch search, int depth, Colour attacker, Colour side, bool at_root) {
    const Snapshot before = takeSnapshot();
    SearchRun run{};
    run.best_move = NONE16;
    // differenceFrom does not look at make_count, so resetting it after the snapshot is not
    // reported as damage.
    pos.make_count = 0;
    run.score = search(pos, depth, attacker, side, run.best_move, -SCORE_INF, SCORE_INF, at_root);
    run.makes = pos.make_count;
    run.damage = differenceFrom(before);
    // Equal to the position before is not enough if that was already off:
    // the from-scratch recount checks the bookkeeping itself.
    std::string why;
    if (run.damage.empty() && !positionMatchesRecount(&why)) run.damage = "recount: " + why;
    return run;
}

CaughtDecision decideCatchingMessages() {
    FILE* out = std::tmpfile();
    message_out = out;
    // The decision must be made while message_out points at the temporary file; the next line
    // sends messages to stdout again.
    CaughtDecision a{chooseMove(pos), ""};
    message_out = stdout;
    // A stream that was written needs repositioning before it is read.
    std::rewind(out);
    for (int ch; (ch = std::fgetc(out)) != EOF;) a.messages += static_cast<char>(ch);
    std::fclose(out);
    return a;
}

std::vector<std::string> openingLines(const char* file, size_t limit) {
    std::ifstream in(std::string(MORVANE_OPENINGS_DIR) + "/" + file);
    std::vector<std::string> lines;
    // The limit is tested before getline, so nothing is read past the last wanted line. If the
    // file did not open, the first getline fails and the list stays empty.
    for (std::string line; lines.size() < limit && std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

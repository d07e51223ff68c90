// The other side of a long game: legal moves, chosen without any search.
#include "tests/support/engine_game.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Plays a long game against an engine process and checks each answer for legality. playEngineGame
// keeps one board for both sides: engineMove reads a reply, tests it against that board and marks
// it, and turn passes the stone to the other side. Without an opponent engine, a generator with a
// constant seed picks the replies, so the choices repeat from run to run for the same engine
// moves. The first failed send or answer ends the game with the count reached so far.
bool moveLine(const std::string& line, int& x, int& y) {
    char rest = 0;
    // The third conversion catches trailing text: "7,8" converts two items and passes, "7,8x"
    // converts three and fails.
    return std::sscanf(line.c_str(), "%d,%d%c", &x, &y, &rest) == 2;
}

// The engine's next move line, or a failure text.
bool engineMove(EngineProcess& engine, int size, std::vector<char>& board, int& x, int& y, std::string& failure,
                char stone = 1) {
    for (std::string line; readLine(engine, line, 60000);) {
        if (line.rfind("MESSAGE ", 0) == 0) continue;
        // The range tests come before the board lookup, which would otherwise index outside the
        // vector.
        if (!moveLine(line, x, y) || x < 0 || y < 0 || x >= size || y >= size || board[y * size + x]) {
            failure = "not a legal move: " + line;
            return false;
        }
        board[y * size + x] = stone;
        return true;
    }
    failure = "no answer";
    return false;
}

std::string turn(int x, int y) { return "TURN " + std::to_string(x) + "," + std::to_string(y) + "\n"; }

}  // namespace

EngineGame playEngineGame(EngineProcess& engine, int size, int engine_moves, EngineProcess* opponent) {
    EngineGame game;
    std::vector<char> board(size * size, 0);
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state](int n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<uint64_t>(n));
    };
    int x = 0, y = 0;
    if (!sendText(engine, "BEGIN\n") || !engineMove(engine, size, board, x, y, game.failure)) return game;
    ++game.engine_moves;
    // On entry 2 * engine_moves - 1 cells are taken and a round takes two more. At size 15 the
    // last round starts with 221 stones and ends with 223 of 225, so the search for an empty cell
    // below ends.
    while (game.engine_moves < engine_moves && game.engine_moves * 2 + 2 < size * size) {
        if (opponent) {
            int ox = 0, oy = 0;
            if (!sendText(*opponent, turn(x, y)) || !engineMove(*opponent, size, board, ox, oy, game.failure, 2) ||
                !sendText(engine, turn(ox, oy)) || !engineMove(engine, size, board, x, y, game.failure))
                return game;
            ++game.engine_moves;
            continue;
        }
        int cell = -1;
        for (int tries = 0; tries < 8 && cell < 0; ++tries) {
            // Each offset is -1, 0 or 1; the engine's own cell is occupied and so costs a try.
            const int nx = x + next(3) - 1, ny = y + next(3) - 1;
            if (nx >= 0 && ny >= 0 && nx < size && ny < size && !board[ny * size + nx]) cell = ny * size + nx;
        }
        while (cell < 0) {
            const int c = next(size * size);
            if (!board[c]) cell = c;
        }
        board[cell] = 2;
        if (!sendText(engine, turn(cell % size, cell / size)) ||
            !engineMove(engine, size, board, x, y, game.failure))
            return game;
        ++game.engine_moves;
    }
    return game;
}

// libFuzzer target: arbitrary bytes as the manager's input to the protocol loop.
//
// Every input starts from the state of a fresh process (no START yet, rule 0,
// no time settings), except that the tables built by an earlier input stay
// built, so a START costs little after the first. After the loop the harness
// checks what must hold whatever the input was: the stones on the board are
// exactly the played ones, all on the board, and the hash is theirs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "patterns/line_patterns.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "protocol/protocol_loop.h"
#include "search/hash_table.h"

// The game position the protocol loop plays on.
static Position& pos = gamePosition();

namespace {

// The engine keeps 0.1 s of every turn in reserve, so a turn of 110 ms leaves
// the decision at most 10 ms: the alpha-beta search still runs, but briefly.
constexpr int32_t MAX_TURN_MS = 110;

// The input as the loop will read it: pieces of at most LINE_CHARS characters,
// each ending after its LF if it has one. Any piece that sets timeout_turn
// above MAX_TURN_MS is rewritten to MAX_TURN_MS, keeping every other piece
// and every piece boundary as it was. The match time and the time left need
// no bound: the turn time caps the budget, and without a turn time the
// threat searches stop at once whenever a match time is given.
std::string withShortTurns(const uint8_t* data, size_t size) {
    std::string input;
    input.reserve(size);
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && end - at < static_cast<size_t>(LINE_CHARS)) {
            if (data[end++] == '\n') break;
        }
        char line[LINE_BUFFER] = {};
        std::memcpy(line, data + at, end - at);
        size_t n = std::strlen(line);  // the loop, too, stops at a NUL byte
        if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
        if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
        CommandLine cmd;
        splitCommandLine(line, cmd);
        if (std::strcmp(cmd.word, "INFO") == 0 && std::strcmp(cmd.arg1, "timeout_turn") == 0 && cmd.arg2[0] != '-' &&
            infoValue(cmd.arg2) > MAX_TURN_MS) {
            input += "INFO timeout_turn " + std::to_string(MAX_TURN_MS);
            if (end < size || data[end - 1] == '\n') input += '\n';
        } else {
            input.append(reinterpret_cast<const char*>(data + at), end - at);
        }
        at = end;
    }
    return input;
}

void checkPosition() {
    if (pos.size != 15 && pos.size != 20) return;
    int stones = 0;
    for (int c = 0; c < MAX_CELLS; ++c) {
        if (pos.board[c] == 0) continue;
        if (c >= pos.size * pos.size || pos.board[c] > 2 || !contains(pos.played, static_cast<Cell>(c))) {
            std::fprintf(stderr, "stone %d (colour %d) is off the board or not played\n", c, pos.board[c]);
            std::abort();
        }
        ++stones;
    }
    if (stones != pos.ply || pos.played.count != pos.ply) {
        std::fprintf(stderr, "%d stones, ply %d, %d played\n", stones, pos.ply, pos.played.count);
        std::abort();
    }
    if (pos.hash != recomputeHash(pos)) {
        std::fprintf(stderr, "hash differs from the stones\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* const out = std::fopen("/dev/null", "w");
    if (size == 0) return 0;
    pos.size = 0;
    pos.rule = 0;
    timeout_match = timeout_turn = time_left = 0.0;
    // Built tables stay built whatever the next input's board; no input may
    // make the transposition table larger than the default one.
    keepBuiltTables(true);
    max_memory = hash_request = 0;
    hash_ceiling = DEFAULT_HASH_BYTES;
    memory_warned = false;
    std::string input = withShortTurns(data, size);
    FILE* in = fmemopen(input.data(), input.size(), "r");
    if (!in) return 0;
    runProtocolLoop(in, out);
    std::fclose(in);
    checkPosition();
    return 0;
}

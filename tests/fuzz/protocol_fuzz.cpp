// libFuzzer target: arbitrary bytes as the manager's input to the protocol loop.
//
// Every input starts from the state of a fresh process (no START yet, rule 0,
// no limits) that has been told a turn time of MAX_TURN_MS, except that the
// tables built by an earlier input stay built. After the loop the harness checks what must
// hold whatever the input was, two ways: a model of the protocol replays the
// same input and accounts for every reply line and for the match state the
// engine ends in (size, rule, stones in order, colours, time settings), and a
// recount from the board alone must agree with everything the engine keeps
// move by move (counters, key-cell masks, stretches, line stones, hash).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "patterns/line_patterns.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "protocol/protocol_loop.h"
#include "search/decision.h"
#include "search/hash_table.h"
#include "search/search_settings.h"
#include "tests/fuzz/protocol_model.h"
#include "tests/support/game_position.h"
#include "tests/support/recount.h"

namespace {

// The engine keeps 0.1 s of every turn in reserve, so a turn of 102 ms
// leaves a decision at most 2 ms: the threat searches stop at once and the
// alpha-beta search is cut short at its first nodes. That keeps an input
// with a dozen move requests within a millisecond or two; the decision
// target is where the searches get time.
constexpr uint32_t MAX_TURN_MS = 102;

// The input as the loop will read it: pieces of at most LINE_CHARS characters,
// each ending after its LF if it has one. A piece that sets timeout_turn
// above MAX_TURN_MS is rewritten to MAX_TURN_MS, keeping every other piece
// and every piece boundary as it was. The match time and the time left need
// no bound: the turn time caps the budget (and 0 means as fast as possible).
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
            infoValue(cmd.arg2) > static_cast<int32_t>(MAX_TURN_MS)) {
            input += "INFO timeout_turn " + std::to_string(MAX_TURN_MS);
            if (end < size || data[end - 1] == '\n') input += '\n';
        } else {
            input.append(reinterpret_cast<const char*>(data + at), end - at);
        }
        at = end;
    }
    return input;
}

// One input in REAL_DECISION_SHARE, picked by a hash of its bytes, gets
// the engine's move decision; the others get a stand-in that keeps the same
// promise (an empty cell of the board, the position untouched) at almost no
// cost. The decision orders every candidate by a two-ply search even when it
// has no time, which under the sanitizers costs milliseconds per move
// request, while the protocol layer is what this target is after; the
// decision target tests the decision itself.
constexpr uint32_t REAL_DECISION_SHARE = 32;
bool real_decision = true;

uint32_t inputHash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// The stand-in: the first candidate cell, else the first empty cell.
Cell standInMove(const Position& pos) {
    const Cell first = front(pos.candidates);
    if (first < MAX_CELLS && pos.board[first] == 0) return first;
    for (int c = 0; c < pos.size * pos.size; ++c)
        if (pos.board[c] == 0) return static_cast<Cell>(c);
    return 0;
}

[[noreturn]] void fault(const std::string& input, const std::string& why) {
    std::fprintf(stderr, "protocol fuzz: %s\n--- input (%zu bytes, as the loop read it):\n%s\n---\n", why.c_str(),
                 input.size(), input.c_str());
    std::abort();
}

}  // namespace

extern "C" Cell __real__Z10chooseMoveR8Positionl(Position& pos, int64_t request_ms);
// Linked with -Wl,--wrap for chooseMove: the protocol loop's call lands here.
extern "C" Cell __wrap__Z10chooseMoveR8Positionl(Position& pos, int64_t request_ms) {
    return real_decision ? __real__Z10chooseMoveR8Positionl(pos, request_ms) : standInMove(pos);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    pos.size = 0;
    pos.rule = 0;
    timeout_match = time_left = 0.0;
    timeout_turn = MAX_TURN_MS * 0.001;
    time_limits_given = true;
    limits = SearchLimits{};
    // A small transposition table whatever an input asks for: a START or
    // RESTART after a search then clears a megabyte, not 128 MiB.
    keepBuiltTables(true);
    max_memory = hash_request = 0;
    hash_ceiling = MIN_HASH_BYTES;
    memory_warned = false;
    ProtocolModel model;
    model.timeout_turn = MAX_TURN_MS;
    real_decision = inputHash(data, size) % REAL_DECISION_SHARE == 0;

    std::string input = withShortTurns(data, size);
    FILE* in = fmemopen(input.data(), input.size(), "r");
    char* written = nullptr;
    size_t written_size = 0;
    FILE* out = open_memstream(&written, &written_size);
    if (!in || !out) std::abort();
    runProtocolLoop(in, out);
    std::fclose(in);
    std::fclose(out);
    const std::string output(written, written_size);
    std::free(written);

    std::string why;
    if (!replayProtocol(input, output, model, why)) fault(input, "the replies differ from the commands, " + why);
    if (!engineMatchesModel(pos, model, why)) fault(input, "the match state differs from the commands, " + why);
    if (model.size != 0 && !positionMatchesRecount(&why)) fault(input, "the position differs from its recount:\n" + why);
    return 0;
}

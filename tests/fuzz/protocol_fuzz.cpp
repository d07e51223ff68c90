// libFuzzer target: arbitrary bytes as the manager's input to the protocol loop.
//
// Every input starts from the state of a fresh process (no START yet, rule 0,
// no limits) that has been told a turn limit (see QUICK_TURN_MS), except
// that the tables, the helper threads' positions and the input reader thread
// made by an earlier input stay made. After the loop the harness checks what must
// hold whatever the input was, two ways: a model of the protocol replays the
// same input and accounts for every reply line and for the match state the
// engine ends in (size, rule, stones in order, colours, time settings), and a
// recount from the board alone must agree with everything the engine keeps
// move by move (counters, key-cell masks, stretches, line stones, hash), and
// the slot above the deepest ply reached must be as the new-game reset left it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "patterns/line_patterns.h"
#include "position/position.h"
#include "protocol/command_line.h"
#include "protocol/match_settings.h"
#include "protocol/protocol_loop.h"
#include "search/decision.h"
#include "search/hash_table.h"
#include "search/root_threat_checks.h"
#include "search/search_settings.h"
#include "tests/fuzz/protocol_model.h"
#include "tests/support/game_position.h"
#include "tests/support/recount.h"

namespace {

// Every move request gets the engine's own decision, within a turn limit the
// harness caps (an input may set any lower one). Most inputs get
// QUICK_TURN_MS: less than the 50 ms before the manager's limit at which the
// decision orders its root moves by the one-ply look-ahead, and less than
// the 0.1 s the engine keeps in reserve, so the threat searches stop at their
// first clock check and no alpha-beta search starts: the decision's cheap
// answer, as a manager with no time left gets it, in well under a
// millisecond. One input in SEARCHED_SHARE, picked by a hash of its bytes,
// gets SEARCHED_TURN_MS: 2 ms beyond the reserve, so the two-ply root
// ordering runs and the alpha-beta search starts and is cut short. That
// ordering costs milliseconds per request under the sanitizers; the
// decision target is where the searches get time.
constexpr uint32_t QUICK_TURN_MS = 40;
constexpr uint32_t SEARCHED_TURN_MS = 102;
constexpr uint32_t SEARCHED_SHARE = 128;

uint32_t inputHash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// The input with every line that sets timeout_turn above max_turn_ms
// rewritten to max_turn_ms, every other line (and where each ends) kept as
// it was. A line is what the loop reads as one: up to its LF; one too long
// for the loop's buffer is refused there and stays. The match time and the
// time left need no bound: the turn time caps the budget (and 0 means as
// fast as possible).
std::string withShortTurns(const uint8_t* data, size_t size, uint32_t max_turn_ms) {
    std::string input;
    input.reserve(size);
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != '\n') ++end;
        const bool has_lf = end < size;
        std::string text(reinterpret_cast<const char*>(data + at), end - at);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const size_t nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);  // the loop, too, stops at a NUL byte
        const size_t length = end - at, chars = static_cast<size_t>(LINE_CHARS);
        const bool too_long = length > chars + 1 || (length == chars + 1 && data[end - 1] != '\r');
        CommandLine cmd;
        if (too_long) cmd.word[0] = '\0';
        else splitCommandLine(text.c_str(), cmd);
        const char* v = cmd.arg2;
        const bool plain = v[0] != '\0' && std::strspn(v, "0123456789") == std::strlen(v);
        if (std::strcmp(cmd.word, "INFO") == 0 && std::strcmp(cmd.arg1, "timeout_turn") == 0 && plain &&
            countValue(v) > max_turn_ms) {
            input += "INFO timeout_turn " + std::to_string(max_turn_ms);
        } else {
            input.append(reinterpret_cast<const char*>(data + at), end - at);
        }
        if (has_lf) input += '\n';
        at = has_lf ? end + 1 : end;
    }
    return input;
}

// The new-game reset clears only the slots up to the deepest ply a make has
// reached since the last reset, so nothing may write a slot above it: the
// one just above must still be as the reset left it (a full scan of all 401
// would cost more than the rest of an input).
bool slotAboveDeepestIsClean(const Position& pos, std::string& why) {
    if (pos.deepest_ply < pos.ply) return why = "deepest ply below the ply", false;
    const int p = pos.deepest_ply + 1;
    if (p >= PLY_SLOTS) return true;
    static const CellList cleared = [] {
        CellList list;
        clear(list);
        return list;
    }();
    static const int8_t no_counters[2][PATTERN_KIND_COUNT] = {};
    const char* dirty = nullptr;
    if (std::memcmp(&pos.move_list[p], &cleared, sizeof cleared) != 0) dirty = "move list";
    if (std::memcmp(pos.threat_counters[p], no_counters, sizeof no_counters) != 0) dirty = "threat counters";
    if (!dirty) return true;
    why = std::string(dirty) + " of slot " + std::to_string(p) + ", above the deepest ply reached";
    return false;
}

[[noreturn]] void fault(const std::string& input, const std::string& why) {
    std::fprintf(stderr, "protocol fuzz: %s\n--- input (%zu bytes, as the loop read it):\n%s\n---\n", why.c_str(),
                 input.size(), input.c_str());
    std::abort();
}

}  // namespace

extern "C" uint32_t __real__Z20prepareSearchThreadsj(uint32_t threads);
// Linked with -Wl,--wrap for prepareSearchThreads. A change of INFO
// thread_num stops the helper threads and starts the new count, each with a
// Position of its own, and inputs asking for 16 threads and then 1 in turn
// spent much of the fuzzer's time on that. The helpers are started once,
// HELPER_THREADS of them, and the count returned is the one asked for, as
// the engine caps it; the root searches then share their moves among as
// many threads as there are helpers for (they give the same answers on any
// number). The memory settings count those helpers whatever was asked; the
// model lets the memory MESSAGE pass either way.
constexpr uint32_t HELPER_THREADS = 3;
extern "C" uint32_t __wrap__Z20prepareSearchThreadsj(uint32_t threads) {
    static const uint32_t made = __real__Z20prepareSearchThreadsj(HELPER_THREADS + 1);
    (void)made;
    return threads < 1 ? 1 : threads > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : threads;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    pos.size = 0;
    pos.rule = 0;
    timeout_match = time_left = 0.0;
    time_left_given = false;
    const uint32_t max_turn_ms = inputHash(data, size) % SEARCHED_SHARE == 0 ? SEARCHED_TURN_MS : QUICK_TURN_MS;
    timeout_turn = max_turn_ms * 0.001;
    time_limits_given = true;
    limits = SearchLimits{};
    // A small transposition table whatever an input asks for: a START or
    // RESTART after a search then clears a megabyte, not 128 MiB.
    keepBuiltTables(true);
    max_memory = hash_request = 0;
    thread_request = 1;
    hash_ceiling = MIN_HASH_BYTES;
    memory_warned = false;
    ProtocolModel model;
    model.timeout_turn = max_turn_ms;

    std::string input = withShortTurns(data, size, max_turn_ms);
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
    if (!slotAboveDeepestIsClean(pos, why)) fault(input, "a slot the next reset would not clear is written: " + why);
    return 0;
}

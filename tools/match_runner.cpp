// Self-play match runner: two engine processes play each other over the brain
// protocol exactly as a tournament manager drives them, and the runner judges
// every game by the rule itself.
//
//   match_runner [options] ENGINE [ENGINE2]
//
// The engines are A (ENGINE) and B (ENGINE2, or a second process of ENGINE).
// Every selected opening is played twice, A as Black and then B as Black.
// Each process gets START, the INFO settings (its own thread count and
// pondering among them, when given, and its own --info-a or --info-b
// lines) and, for every later game,
// RESTART; before each move request it gets INFO time_left from its own
// clock. Its first request in a game is BEGIN on an empty board and BOARD ...
// DONE otherwise (the stones played so far, 1 for its own, 2 for the
// opponent's); every later one is TURN with the opponent's last move.
//
// With --swap2 the opening comes from the Swap2 steps instead, each a
// SWAP2BOARD block with the stones so far, as GomocupJudge sends them; the
// game then goes on from the stones the steps placed as above.
//
// A failure loses the game for the engine that made it: an ERROR or UNKNOWN
// reply, a malformed line, output nobody asked for, anything on stderr, an
// illegal move, an answer after the turn limit or past its match time, a
// crash, or a non-zero exit after END. Besides, the judge looks at every
// position where the side to move had a winning move, and counts it missed
// when the answer does not win; and it holds every forced win an engine
// announces (MESSAGE Black VCF! or VCT!, Black being what an engine started
// with BEGIN or BOARD calls itself, or its real colour for the engines
// --first-mover-names lists) against the end of the game. The runner
// exits with 1 after any failure or missed win, with 2 on bad usage, and
// with 0 otherwise.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Settings

struct Settings {
    std::vector<std::string> engine_paths;
    int size = 15;
    int rule = 0;
    std::string openings_file;  // empty: the set that belongs to size and rule
    std::string openings = "1";  // 1-based indices and ranges, "1-3,7"
    int turn_ms = 300;
    int match_ms = 30000;  // 0: no match limit
    int tolerance_ms = 0;  // grace on both limits before an answer counts as late
    int start_timeout_ms = 30000;
    bool fresh = false;  // new processes (START ... END) for every game
    bool log = false;    // echo every line exchanged
    int max_depth = 0;   // INFO max_depth for both engines, 0 for none
    long long max_nodes = 0;  // INFO max_node for both engines, 0 for none
    bool record = false;  // print every game's moves
    bool swap2 = false;   // open every game with the Swap2 steps (SWAP2BOARD)
    std::string engine_info[2];  // INFO lines for engine A or B alone ("KEY VALUE\n" each)
    int threads[2] = {0, 0};       // INFO thread_num for engine A and B, 0 for none
    bool ponder[2] = {false, false};  // INFO pondering 1 for engine A and B
    // Engines (labels) whose messages name colours by the first mover; the
    // others call themselves Black.
    std::string first_mover_names;
};

Settings cfg;

// The answer's limit when min(timeout_turn, time left) is not positive:
// "as fast as possible" still means within this.
constexpr int NO_TIME_ANSWER_MS = 50;
// Overshoot beyond a limit that the runner still waits, so that a late
// answer can be reported with its real time instead of as no answer at all.
constexpr int LATE_GRACE_MS = 2000;
constexpr int EXIT_WAIT_MS = 5000;

double nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The opening sets live in shared/data/openings beside the repository.
std::string defaultOpeningsFile() {
    std::string here = __FILE__;  // <repo>/tools/match_runner.cpp
    const size_t slash = here.rfind('/');
    const std::string tools = slash == std::string::npos ? "." : here.substr(0, slash);
    const std::string dir = tools + "/../../shared/data/openings/";
    if (cfg.rule == 4) return dir + "renju_26_standard_openings_15x15.txt";
    return dir + (cfg.size == 20 ? "piskvork_openings_20x20.txt" : "piskvork_openings_15x15.txt");
}

// ---------------------------------------------------------------------------
// Openings

struct Opening {
    int index = 0;  // 1-based line number among the openings of the file
    std::string text;
    std::vector<int> cells;  // in play order, Black first
};

bool parseOpening(const std::string& text, Opening& out) {
    const char* p = text.c_str();
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        int x, y, used;
        if (std::sscanf(p, "%d,%d%n", &x, &y, &used) != 2) return false;
        if (x < 0 || y < 0 || x >= cfg.size || y >= cfg.size) return false;
        const int cell = y * cfg.size + x;
        if (std::find(out.cells.begin(), out.cells.end(), cell) != out.cells.end()) return false;
        out.cells.push_back(cell);
        p += used;
        if (*p && *p != ' ' && *p != '\t') return false;
    }
    return true;
}

bool loadOpenings(std::vector<Opening>& all) {
    FILE* f = std::fopen(cfg.openings_file.c_str(), "r");
    if (!f) {
        std::fprintf(stdout, "cannot read openings file %s\n", cfg.openings_file.c_str());
        return false;
    }
    char buf[1024];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        Opening o;
        o.index = static_cast<int>(all.size()) + 1;
        o.text = line;
        if (!parseOpening(line, o)) {
            std::fprintf(stdout, "%s: opening %d (%s) does not fit a %dx%d board\n", cfg.openings_file.c_str(),
                         o.index, line.c_str(), cfg.size, cfg.size);
            std::fclose(f);
            return false;
        }
        all.push_back(o);
    }
    std::fclose(f);
    return true;
}

// "1-3,7" -> 1, 2, 3, 7; false on anything else or an index out of 1..count.
bool selectOpenings(const std::string& list, int count, std::vector<int>& chosen) {
    const char* p = list.c_str();
    while (*p) {
        char* end;
        const long a = std::strtol(p, &end, 10);
        if (end == p) return false;
        long b = a;
        p = end;
        if (*p == '-') {
            b = std::strtol(p + 1, &end, 10);
            if (end == p + 1) return false;
            p = end;
        }
        if (a < 1 || b < a || b > count) return false;
        for (long i = a; i <= b; ++i) chosen.push_back(static_cast<int>(i));
        if (*p == ',') ++p;
        else if (*p) return false;
    }
    return !chosen.empty();
}

// ---------------------------------------------------------------------------
// Engine processes

struct Engine {
    char label = 'A';
    std::string path;
    pid_t pid = -1;
    int to_engine = -1;
    int from_engine = -1;
    int from_stderr = -1;
    std::string out;  // stdout bytes not yet taken as lines
    std::string err;  // everything written to stderr
    std::vector<std::string> messages;  // MESSAGE lines of the answer read last
    bool games_played = false;  // since START: the next game begins with RESTART
    int games_in_process = 0;   // games this process has finished
    bool no_swap2 = false;      // answered UNKNOWN to SWAP2BOARD: not asked again
};

Engine engines[2];

bool running(const Engine& e) { return e.pid > 0; }

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool spawn(Engine& e) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        setpgid(0, 0);  // its own group, so that stopping it stops its children too
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execl(e.path.c_str(), e.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);  // as the child does, whichever of the two runs first
    close(in[0]);
    close(out[1]);
    close(err[1]);
    e.pid = pid;
    e.to_engine = in[1];
    e.from_engine = out[0];
    e.from_stderr = err[0];
    e.out.clear();
    e.err.clear();
    e.games_played = false;
    e.games_in_process = 0;
    e.no_swap2 = false;
    return true;
}

// How the process ended, once it has: "exit code N" or "killed by signal S".
std::string reap(Engine& e, int wait_ms, int* exit_code = nullptr) {
    std::string how = "did not exit";
    const double until = nowMs() + wait_ms;
    int status = 0;
    pid_t r;
    while ((r = waitpid(e.pid, &status, WNOHANG)) == 0 && nowMs() < until) usleep(2000);
    if (r == 0) {
        kill(-e.pid, SIGKILL);
        waitpid(e.pid, &status, 0);
        if (exit_code) *exit_code = -1;
    } else if (WIFEXITED(status)) {
        how = "exit code " + std::to_string(WEXITSTATUS(status));
        if (exit_code) *exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        how = "killed by signal " + std::to_string(WTERMSIG(status));
        if (exit_code) *exit_code = -1;
    }
    closeFd(e.to_engine);
    closeFd(e.from_engine);
    closeFd(e.from_stderr);
    e.pid = -1;
    return how;
}

void stop(Engine& e) {
    if (!running(e)) return;
    kill(-e.pid, SIGKILL);
    reap(e, EXIT_WAIT_MS);
}

// Reads what both engines have written, waiting at most timeout_ms for it.
void pump(int timeout_ms) {
    pollfd fds[4];
    std::string* sink[4];
    int* owner_fd[4];
    int n = 0;
    for (Engine& e : engines) {
        if (e.from_engine >= 0) {
            fds[n] = {e.from_engine, POLLIN, 0};
            sink[n] = &e.out;
            owner_fd[n++] = &e.from_engine;
        }
        if (e.from_stderr >= 0) {
            fds[n] = {e.from_stderr, POLLIN, 0};
            sink[n] = &e.err;
            owner_fd[n++] = &e.from_stderr;
        }
    }
    if (n == 0) return;
    if (poll(fds, n, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return;
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t got = read(fds[i].fd, buf, sizeof buf);
        if (got > 0)
            sink[i]->append(buf, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            closeFd(*owner_fd[i]);
    }
}

bool send(Engine& e, const std::string& text) {
    if (cfg.log)
        for (size_t at = 0, lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1)
            std::fprintf(stdout, "%c< %s\n", e.label, text.substr(at, lf - at).c_str());
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(e.to_engine, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

enum class Wait { LINE, TIMEOUT, CLOSED };

// The next line of e's stdout (without its LF) before the absolute deadline.
Wait nextLine(Engine& e, double deadline, std::string& line) {
    for (;;) {
        const size_t lf = e.out.find('\n');
        if (lf != std::string::npos) {
            line = e.out.substr(0, lf);
            e.out.erase(0, lf + 1);
            if (cfg.log) std::fprintf(stdout, "%c> %s\n", e.label, line.c_str());
            return Wait::LINE;
        }
        if (e.from_engine < 0) return Wait::CLOSED;
        const double left = deadline - nowMs();
        if (left <= 0) return Wait::TIMEOUT;
        pump(static_cast<int>(left) + 1);
    }
}

// ---------------------------------------------------------------------------
// Failures and statistics

enum FailureKind { NONE, PROTOCOL, STDERR_OUTPUT, ILLEGAL, TIMEOUT, CRASH, FAILURE_KINDS };
const char* const FAILURE_NAMES[FAILURE_KINDS] = {"", "protocol error", "stderr output", "illegal move", "time-out",
                                                  "crash"};

struct Failure {
    FailureKind kind = NONE;
    std::string what;
};

struct Stats {
    int games = 0;
    int engine_wins[2] = {0, 0};  // A, B
    int colour_wins[2] = {0, 0};  // Black, White
    int draws = 0;
    int failures[FAILURE_KINDS] = {};
    int fouls = 0;
    int missed_wins = 0;  // answers that did not win where a move did
    int claims[2] = {0, 0};  // games in which an engine announced its own VCF, VCT
    int unconfirmed[2] = {0, 0};  // of those, games it did not win
    std::vector<double> answer_ms;
    double worst_ms = 0.0;
    std::string worst_where;
    double worst_start_ms = 0.0;
    // Resident memory of the engine processes (/proc/PID/status, kB): the
    // peak of any process, and the largest after a process's first and
    // after its latest game, which a leak or a growing table pulls apart.
    long peak_kb = 0;
    long first_game_kb = 0;
    long last_game_kb = 0;
};

Stats stats;

Failure fail(FailureKind kind, const std::string& what) { return Failure{kind, what}; }

// Engine output quoted for a report line: at most 80 bytes, control
// characters as \n or \xNN.
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (size_t i = 0; i < text.size() && i < 80; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char buf[8];
        if (c == '\n') q += "\\n";
        else if (c < 0x20 || c >= 0x7f) { std::snprintf(buf, sizeof buf, "\\x%02x", c); q += buf; }
        else q += static_cast<char>(c);
    }
    return q + (text.size() > 80 ? "...\"" : "\"");
}

// The engine lost its process or its way: it is stopped and starts afresh.
Failure crashed(Engine& e, const char* while_doing) {
    return fail(CRASH, std::string("closed its output ") + while_doing + " (" + reap(e, EXIT_WAIT_MS) + ")");
}

// Anything e wrote that nobody asked for, or anything at all on stderr.
Failure strayOutput(Engine& e) {
    pump(0);
    if (!e.err.empty()) return fail(STDERR_OUTPUT, "wrote to stderr: " + quoted(e.err));
    if (!e.out.empty()) return fail(PROTOCOL, "wrote unrequested output: " + quoted(e.out));
    return Failure{};
}

// Reads reply lines until one that is not a MESSAGE line; those are kept.
Wait answerLine(Engine& e, double deadline, std::string& line) {
    e.messages.clear();
    for (;;) {
        const Wait w = nextLine(e, deadline, line);
        if (w != Wait::LINE || line.compare(0, 8, "MESSAGE ") != 0) return w;
        e.messages.push_back(line);
    }
}

Failure expectOk(Engine& e, const std::string& command) {
    const double t0 = nowMs();
    if (!send(e, command + "\n")) return crashed(e, ("on " + command).c_str());
    std::string line;
    const Wait w = answerLine(e, t0 + cfg.start_timeout_ms, line);
    if (w == Wait::CLOSED) return crashed(e, ("on " + command).c_str());
    if (w == Wait::TIMEOUT)
        return fail(TIMEOUT, "no reply to " + command + " within " + std::to_string(cfg.start_timeout_ms) + " ms");
    if (line != "OK") return fail(PROTOCOL, "answered " + quoted(line) + " to " + command);
    stats.worst_start_ms = std::max(stats.worst_start_ms, nowMs() - t0);
    return Failure{};
}

// START (or RESTART after a game) and the match settings.
Failure prepare(Engine& e) {
    if (!running(e) && !spawn(e)) return fail(CRASH, "could not be started");
    Failure f = strayOutput(e);
    if (f.kind != NONE) return f;
    f = expectOk(e, e.games_played ? "RESTART" : "START " + std::to_string(cfg.size));
    if (f.kind != NONE) return f;
    e.games_played = true;
    std::string info = "INFO timeout_turn " + std::to_string(cfg.turn_ms) + "\nINFO timeout_match " +
                       std::to_string(cfg.match_ms) + "\nINFO max_memory 0\nINFO game_type 1\nINFO rule " +
                       std::to_string(cfg.rule) + "\n";
    if (cfg.max_depth > 0) info += "INFO max_depth " + std::to_string(cfg.max_depth) + "\n";
    if (cfg.max_nodes > 0) info += "INFO max_node " + std::to_string(cfg.max_nodes) + "\n";
    info += cfg.engine_info[e.label - 'A'];
    const int k = e.label == 'B' ? 1 : 0;
    if (cfg.threads[k] > 0) info += "INFO thread_num " + std::to_string(cfg.threads[k]) + "\n";
    if (cfg.ponder[k]) info += "INFO pondering 1\n";
    if (!send(e, info)) return crashed(e, "on INFO");
    return Failure{};
}

// END: no reply, exit code 0, and nothing left on either output.
Failure finish(Engine& e) {
    if (!running(e)) return Failure{};
    Failure f = strayOutput(e);
    if (f.kind != NONE) {
        stop(e);
        return f;
    }
    send(e, "END\n");
    closeFd(e.to_engine);
    const double until = nowMs() + EXIT_WAIT_MS;
    while ((e.from_engine >= 0 || e.from_stderr >= 0) && nowMs() < until) pump(static_cast<int>(until - nowMs()) + 1);
    int code = -1;
    const std::string how = reap(e, EXIT_WAIT_MS, &code);
    if (code != 0) return fail(CRASH, "ended with " + how + " after END");
    if (!e.err.empty()) return fail(STDERR_OUTPUT, "wrote to stderr: " + quoted(e.err));
    if (!e.out.empty()) return fail(PROTOCOL, "wrote " + quoted(e.out) + " after END");
    return Failure{};
}

// ---------------------------------------------------------------------------
// Judging the board

struct Board {
    int size = 15;
    std::vector<int> cell;  // 0 empty, 1 Black, 2 White
    std::vector<int> moves;

    int at(int x, int y) const {
        return x < 0 || y < 0 || x >= size || y >= size ? -1 : cell[static_cast<size_t>(y * size + x)];
    }
};

const int DX[4] = {1, 0, 1, 1};
const int DY[4] = {0, 1, 1, -1};

// The unbroken row of c's colour through c along direction d: its stones,
// and how many of its two ends are stones of the other colour (the board
// edge is no block).
struct Row {
    int stones = 1;
    int blocked = 0;
};

Row rowThrough(const Board& b, int c, int d) {
    const int x = c % b.size, y = c / b.size, colour = b.cell[static_cast<size_t>(c)];
    Row r;
    for (const int sign : {1, -1}) {
        int s = 1;
        for (; b.at(x + sign * s * DX[d], y + sign * s * DY[d]) == colour; ++s) ++r.stones;
        r.blocked += b.at(x + sign * s * DX[d], y + sign * s * DY[d]) == 3 - colour;
    }
    return r;
}

int runThrough(const Board& b, int c, int d) { return rowThrough(b, c, d).stones; }

// Does the stone just played at c win? Free-style: five or more; exact five:
// exactly five; Renju: exactly five for Black, five or more for White; caro
// (8): five or more, and caro with exact five (9): exactly five, where a row
// of five with the other colour's stones at both of its ends is no five.
bool winsByRule(const Board& b, int c) {
    const bool exact = cfg.rule == 1 || cfg.rule == 9 || (cfg.rule == 4 && b.cell[static_cast<size_t>(c)] == 1);
    const bool caro = cfg.rule == 8 || cfg.rule == 9;
    for (int d = 0; d < 4; ++d) {
        const Row r = rowThrough(b, c, d);
        if (r.stones < 5 || (exact && r.stones > 5)) continue;
        if (caro && r.stones == 5 && r.blocked == 2) continue;
        return true;
    }
    return false;
}

// Whether colour has a move that wins at once.
bool hasWinningMove(Board& b, int colour) {
    for (size_t c = 0; c < b.cell.size(); ++c) {
        if (b.cell[c] != 0) continue;
        b.cell[c] = colour;
        const bool wins = winsByRule(b, static_cast<int>(c));
        b.cell[c] = 0;
        if (wins) return true;
    }
    return false;
}

// The forced wins an answer announces for the engine itself, which calls
// itself own: bit 0 a VCF, bit 1 a VCT.
int ownWinClaims(const std::vector<std::string>& messages, const std::string& own) {
    int claims = 0;
    for (const std::string& m : messages) {
        if (m == "MESSAGE " + own + " VCF!") claims |= 1;
        if (m == "MESSAGE " + own + " VCT!") claims |= 2;
    }
    return claims;
}

// Fours that a Black stone at c makes along d: the empty cells that would
// complete exactly five through c. The two ends of a straight four .XXXX.
// are one four; any other pair (X.XXX.X) is two.
int foursAlong(Board& b, int c, int d) {
    const int x = c % b.size, y = c / b.size;
    int found[2], n = 0;
    for (int s = -4; s <= 4; ++s) {
        if (s == 0 || b.at(x + s * DX[d], y + s * DY[d]) != 0) continue;
        const int e = (y + s * DY[d]) * b.size + x + s * DX[d];
        b.cell[static_cast<size_t>(e)] = 1;
        if (runThrough(b, c, d) == 5 && n < 2) found[n++] = s;
        b.cell[static_cast<size_t>(e)] = 0;
    }
    return n == 2 && found[1] - found[0] == 5 ? 1 : n;
}

// Renju fouls are reported, not judged: an overline or a double four by
// Black that does not win. Double threes are not looked for.
std::string renjuFoul(Board& b, int c) {
    if (cfg.rule != 4 || b.cell[static_cast<size_t>(c)] != 1) return "";
    int fours = 0;
    for (int d = 0; d < 4; ++d) {
        if (runThrough(b, c, d) >= 6) return "overline";
        fours += foursAlong(b, c, d);
    }
    return fours >= 2 ? "double four" : "";
}

std::string cellText(int c) { return std::to_string(c % cfg.size) + "," + std::to_string(c / cfg.size); }

// ---------------------------------------------------------------------------
// One game

struct GameResult {
    int winner = 0;  // colour, 0 for a draw
    std::string how;
    int failed_colour = 0;
    Failure failure;
    std::vector<std::string> notes;  // reported fouls
    std::vector<std::string> missed;  // positions where the answer did not take a win
    int claims[2] = {0, 0};           // per colour, ownWinClaims over the game
    double worst_ms[2] = {0.0, 0.0};  // per colour
    std::vector<int> moves;           // the game record, opening included
    std::string swap2;                // how the Swap2 steps went, when they were played
};

// The move request for the side of `colour`, after its INFO time_left: TURN
// with the last move once it has seen the game (told), before that BEGIN on
// an empty board or the whole game as BOARD ... DONE.
std::string moveRequest(const Board& b, int colour, bool told, double time_left_ms) {
    std::string r = "INFO time_left " + std::to_string(static_cast<long long>(time_left_ms)) + "\n";
    if (told) return r + "TURN " + cellText(b.moves.back()) + "\n";
    if (b.moves.empty()) return r + "BEGIN\n";
    r += "BOARD\n";
    for (int m : b.moves)
        r += cellText(m) + "," + (b.cell[static_cast<size_t>(m)] == colour ? "1" : "2") + "\n";
    return r + "DONE\n";
}

// Reads and checks one answer of side e. On success the move is in `move`.
Failure readAnswer(Engine& e, const Board& b, double t0, double limit_ms, bool match_limited, int& move,
                   double& took) {
    std::string line;
    const Wait w = answerLine(e, t0 + limit_ms + cfg.tolerance_ms + LATE_GRACE_MS, line);
    took = nowMs() - t0;
    if (w == Wait::CLOSED) return crashed(e, "instead of a move");
    if (w == Wait::TIMEOUT) {
        stop(e);
        return fail(TIMEOUT, "no answer within " + std::to_string(static_cast<int>(took)) + " ms");
    }
    if (line.compare(0, 5, "ERROR") == 0 || line == "UNKNOWN")
        return fail(PROTOCOL, "answered " + quoted(line) + " to a move request");
    int x, y, used = 0;
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) ||
        std::sscanf(line.c_str(), "%d,%d%n", &x, &y, &used) != 2 || used != static_cast<int>(line.size()) ||
        line.find_first_not_of("0123456789,") != std::string::npos)
        return fail(PROTOCOL, "answered the malformed line " + quoted(line));
    if (took > limit_ms + cfg.tolerance_ms)
        return fail(TIMEOUT, "answered after " + std::to_string(static_cast<int>(took)) + " ms, past its " +
                                 (match_limited ? "match time" : "turn limit"));
    if (x < 0 || y < 0 || x >= b.size || y >= b.size) return fail(ILLEGAL, "played " + line + ", off the board");
    move = y * b.size + x;
    if (b.cell[static_cast<size_t>(move)] != 0) return fail(ILLEGAL, "played " + line + ", an occupied cell");
    return strayOutput(e);
}

// The limit of an answer: the turn limit, or what is left of the match time
// when that is less; time_left is what the engine is told it has.
double answerLimit(double used_ms, bool& match_limited, double& time_left) {
    double limit = cfg.turn_ms;
    match_limited = false;
    time_left = 2147483647.0;
    if (cfg.match_ms > 0) {
        time_left = std::max(0.0, cfg.match_ms - used_ms);
        if (time_left < limit) {
            limit = time_left;
            match_limited = true;
        }
    }
    return limit <= 0.0 ? NO_TIME_ANSWER_MS : limit;  // a turn limit of 0, or no time left
}

GameResult lost(GameResult g, int colour, const Failure& f) {
    g.failed_colour = colour;
    g.failure = f;
    g.winner = 3 - colour;
    return g;
}

// The game from the stones on b on, each colour having used used_ms of its
// match time.
GameResult playOn(Engine* black, Engine* white, Board& b, double used_ms[2], GameResult g) {
    Engine* side[2] = {black, white};
    const auto lose = [&g](int colour, const Failure& f) { return lost(g, colour, f); };
    bool told[2] = {false, false};
    const int cells = cfg.size * cfg.size;
    while (static_cast<int>(b.moves.size()) < cells) {
        const int colour = b.moves.size() % 2 == 0 ? 1 : 2;
        Engine& e = *side[colour - 1];
        for (int k = 0; k < 2; ++k) {
            const Failure f = strayOutput(*side[k]);
            if (f.kind != NONE) return lose(k + 1, f);
        }
        bool match_limited = false;
        double time_left = 0.0;
        const double limit = answerLimit(used_ms[colour - 1], match_limited, time_left);
        const bool could_win = hasWinningMove(b, colour);
        const double t0 = nowMs();
        if (!send(e, moveRequest(b, colour, told[colour - 1], time_left)))
            return lose(colour, crashed(e, "before a move request"));
        told[colour - 1] = true;
        int move = -1;
        double took = 0.0;
        const Failure f = readAnswer(e, b, t0, limit, match_limited, move, took);
        if (f.kind != NONE) return lose(colour, f);
        used_ms[colour - 1] += took;
        stats.answer_ms.push_back(took);
        g.worst_ms[colour - 1] = std::max(g.worst_ms[colour - 1], took);
        if (took > stats.worst_ms) {
            stats.worst_ms = took;
            stats.worst_where =
                "game " + std::to_string(stats.games + 1) + ", move " + std::to_string(b.moves.size() + 1);
        }
        b.cell[static_cast<size_t>(move)] = colour;
        b.moves.push_back(move);
        g.moves = b.moves;
        const bool real_names = cfg.first_mover_names.find(e.label) != std::string::npos;
        g.claims[colour - 1] |= ownWinClaims(e.messages, real_names && colour == 2 ? "White" : "Black");
        const bool wins = winsByRule(b, move);
        if (could_win && !wins) {
            g.missed.push_back(std::string(colour == 1 ? "Black" : "White") + " played " + cellText(move) +
                               " on move " + std::to_string(b.moves.size()) + " and had a win");
            ++stats.missed_wins;
        }
        if (wins) {
            g.winner = colour;
            g.how = "five at " + cellText(move) + " on move " + std::to_string(b.moves.size());
            return g;
        }
        const std::string foul = renjuFoul(b, move);
        if (!foul.empty()) {
            g.notes.push_back("Black " + foul + " at " + cellText(move) + " on move " + std::to_string(b.moves.size()));
            ++stats.fouls;
        }
    }
    g.how = "full board";
    return g;
}

Board emptyBoard() {
    Board b;
    b.size = cfg.size;
    b.cell.assign(static_cast<size_t>(cfg.size * cfg.size), 0);
    return b;
}

void place(Board& b, int cell) {
    b.cell[static_cast<size_t>(cell)] = b.moves.size() % 2 == 0 ? 1 : 2;
    b.moves.push_back(cell);
}

GameResult playGame(Engine* black, Engine* white, const Opening& opening) {
    Engine* side[2] = {black, white};
    for (int k = 0; k < 2; ++k) {
        const Failure f = prepare(*side[k]);
        if (f.kind != NONE) return lost(GameResult{}, k + 1, f);
    }
    Board b = emptyBoard();
    for (int c : opening.cells) place(b, c);
    double used_ms[2] = {0.0, 0.0};
    return playOn(black, white, b, used_ms, GameResult{});
}

// ---------------------------------------------------------------------------
// Swap2

// What the engines answered to SWAP2BOARD, for the summary.
struct Swap2Stats {
    int proposals = 0;       // three stones placed by an engine
    int swaps[2] = {0, 0};   // SWAP at the second step, at the third
    int stays[2] = {0, 0};   // one stone (taking White) at the second step, at the third
    int two_stones = 0;      // the fourth and fifth stones
    int unknown[2] = {0, 0}; // UNKNOWN answers by A, by B: the runner's default stood in
    std::vector<double> answer_ms;
};

Swap2Stats swap2_stats;

// The cells of a line "x,y x,y ...", each empty on b and distinct; false on
// anything else.
bool parseCells(const Board& b, const std::string& line, std::vector<int>& cells) {
    if (line.empty() || line.find_first_not_of("0123456789, ") != std::string::npos) return false;
    const char* p = line.c_str();
    while (*p) {
        int x, y, used = 0;
        if (std::sscanf(p, "%d,%d%n", &x, &y, &used) != 2 || !std::isdigit(static_cast<unsigned char>(*p))) return false;
        if (x < 0 || y < 0 || x >= b.size || y >= b.size) return false;
        const int c = y * b.size + x;
        if (b.cell[static_cast<size_t>(c)] != 0 || std::find(cells.begin(), cells.end(), c) != cells.end()) return false;
        cells.push_back(c);
        p += used;
        if (*p == ' ' && p[1] != '\0') ++p;
        else if (*p) return false;
    }
    return true;
}

// One Swap2 step: SWAP2BOARD with the stones so far, after INFO time_left,
// and the answer line, timed like a move. unknown: the engine does not play
// Swap2 (it answered UNKNOWN), which is no failure.
Failure askSwap2(Engine& e, const Board& b, double& used_ms, std::string& line, bool& unknown) {
    unknown = e.no_swap2;
    if (unknown) return Failure{};
    bool match_limited = false;
    double time_left = 0.0;
    const double limit = answerLimit(used_ms, match_limited, time_left);
    std::string r = "INFO time_left " + std::to_string(static_cast<long long>(time_left)) + "\nSWAP2BOARD\n";
    for (int m : b.moves) r += cellText(m) + "\n";
    r += "DONE\n";
    const double t0 = nowMs();
    if (!send(e, r)) return crashed(e, "before SWAP2BOARD");
    const Wait w = answerLine(e, t0 + limit + cfg.tolerance_ms + LATE_GRACE_MS, line);
    const double took = nowMs() - t0;
    if (w == Wait::CLOSED) return crashed(e, "instead of a Swap2 answer");
    if (w == Wait::TIMEOUT) {
        stop(e);
        return fail(TIMEOUT, "no Swap2 answer within " + std::to_string(static_cast<int>(took)) + " ms");
    }
    unknown = line == "UNKNOWN";
    if (unknown) {
        // An engine that does not know the command takes each line of the
        // block for one: the rest of its UNKNOWN lines come at once, if at all.
        e.no_swap2 = true;
        for (size_t i = 0; i < b.moves.size() + 1; ++i) {
            std::string rest;
            if (nextLine(e, nowMs() + NO_TIME_ANSWER_MS, rest) != Wait::LINE) break;
            if (rest != "UNKNOWN") return fail(PROTOCOL, "answered " + quoted(rest) + " to a line of SWAP2BOARD");
        }
    } else {
        used_ms += took;
        swap2_stats.answer_ms.push_back(took);
    }
    if (line.compare(0, 5, "ERROR") == 0) return fail(PROTOCOL, "answered " + quoted(line) + " to SWAP2BOARD");
    if (took > limit + cfg.tolerance_ms)
        return fail(TIMEOUT, "answered SWAP2BOARD after " + std::to_string(static_cast<int>(took)) + " ms, past its " +
                                 (match_limited ? "match time" : "turn limit"));
    return strayOutput(e);
}

// The opening by the Swap2 steps between the first player and the second,
// as GomocupJudge plays them, then the game. An engine that answers UNKNOWN
// gets the runner's defaults: the opening of the list as its proposal, and
// no change of colour (the first player Black, the second White). black and
// white are who played them.
GameResult playSwap2Game(Engine* first, Engine* second, const Opening& opening, Engine*& black, Engine*& white) {
    black = first;
    white = second;
    Engine* side[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        const Failure f = prepare(*side[k]);
        if (f.kind != NONE) return lost(GameResult{}, k + 1, f);
    }
    GameResult g;
    Board b = emptyBoard();
    double used[2] = {0.0, 0.0};  // first, second
    std::string line;
    bool unknown = false;
    std::vector<int> cells;
    const auto step = [&](int k, const char* what) {
        g.swap2 += std::string(g.swap2.empty() ? "" : "; ") + side[k]->label + " " + what;
    };
    // 1. The first player's three stones.
    Failure f = askSwap2(*first, b, used[0], line, unknown);
    if (f.kind != NONE) return lost(g, 1, f);
    if (unknown) {
        ++swap2_stats.unknown[first->label - 'A'];
        cells = opening.cells;
        step(0, ("UNKNOWN, given " + opening.text).c_str());
    } else {
        if (!parseCells(b, line, cells) || cells.size() != 3)
            return lost(g, 1, fail(PROTOCOL, "answered " + quoted(line) + " to SWAP2BOARD with no stones"));
        ++swap2_stats.proposals;
        step(0, line.c_str());
    }
    for (int c : cells) place(b, c);
    // 2. The second player: SWAP, one stone, or two.
    f = askSwap2(*second, b, used[1], line, unknown);
    if (f.kind != NONE) return lost(g, 2, f);
    bool second_black = false;
    cells.clear();
    if (unknown) {
        ++swap2_stats.unknown[second->label - 'A'];
        step(1, "UNKNOWN, stays White");
    } else if (line == "SWAP") {
        ++swap2_stats.swaps[0];
        second_black = true;
        step(1, "SWAP");
    } else if (parseCells(b, line, cells) && (cells.size() == 1 || cells.size() == 2)) {
        ++(cells.size() == 1 ? swap2_stats.stays[0] : swap2_stats.two_stones);
        for (int c : cells) place(b, c);
        step(1, line.c_str());
    } else {
        return lost(g, 2, fail(PROTOCOL, "answered " + quoted(line) + " to SWAP2BOARD with three stones"));
    }
    // 3. After two stones, the first player chooses: SWAP or the sixth stone.
    bool first_black = !second_black;
    if (cells.size() == 2) {
        f = askSwap2(*first, b, used[0], line, unknown);
        if (f.kind != NONE) return lost(g, 1, f);
        cells.clear();
        if (unknown) {
            ++swap2_stats.unknown[first->label - 'A'];
            step(0, "UNKNOWN, stays Black");
        } else if (line == "SWAP") {
            ++swap2_stats.swaps[1];
            step(0, "SWAP");
        } else if (parseCells(b, line, cells) && cells.size() == 1) {
            ++swap2_stats.stays[1];
            first_black = false;
            place(b, cells[0]);
            step(0, line.c_str());
        } else {
            return lost(g, 1, fail(PROTOCOL, "answered " + quoted(line) + " to SWAP2BOARD with five stones"));
        }
    }
    black = first_black ? first : second;
    white = first_black ? second : first;
    double used_ms[2] = {used[first_black ? 0 : 1], used[first_black ? 1 : 0]};
    return playOn(black, white, b, used_ms, g);
}

// ---------------------------------------------------------------------------
// The match

void printGame(int number, int total, const Opening& o, const Engine* black, const Engine* white,
               const GameResult& g) {
    std::string result;
    if (g.winner == 0)
        result = "draw (" + g.how + ")";
    else if (g.failed_colour != 0)
        result = std::string(g.winner == 1 ? "Black" : "White") + " wins: " + (g.failed_colour == 1 ? "Black" : "White") +
                 " (" + (g.failed_colour == 1 ? black : white)->label + ") " + FAILURE_NAMES[g.failure.kind] + ", " +
                 g.failure.what;
    else
        result = std::string(g.winner == 1 ? "Black" : "White") + " wins (" + g.how + ")";
    std::fprintf(stdout, "game %d/%d  opening %d [%s]  Black %c, White %c: %s; slowest answers %.0f and %.0f ms\n", number,
                 total, o.index, o.text.c_str(), black->label, white->label, result.c_str(), g.worst_ms[0],
                 g.worst_ms[1]);
    if (!g.swap2.empty()) std::fprintf(stdout, "  swap2: %s\n", g.swap2.c_str());
    for (const std::string& n : g.notes) std::fprintf(stdout, "  foul reported, not judged: %s\n", n.c_str());
    for (const std::string& m : g.missed) std::fprintf(stdout, "  missed win: %s\n", m.c_str());
    for (int k = 0; k < 2; ++k)
        if (g.claims[k] && g.winner != k + 1)
            std::fprintf(stdout, "  %s announced a forced win (%s) and did not win\n", k == 0 ? "Black" : "White",
                         g.claims[k] & 1 ? "VCF" : "VCT");
    if (cfg.record) {
        std::string moves;
        for (int m : g.moves) {
            moves += ' ';
            moves += cellText(m);
        }
        std::fprintf(stdout, "  moves:%s\n", moves.c_str());
    }
    std::fflush(stdout);
}

// VmHWM (peak) and VmRSS of a running engine, in kB; false when unknown.
bool residentKb(const Engine& e, long& peak, long& now) {
    if (!running(e)) return false;
    FILE* f = std::fopen(("/proc/" + std::to_string(e.pid) + "/status").c_str(), "r");
    if (!f) return false;
    peak = now = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        std::sscanf(line, "VmHWM: %ld", &peak);
        std::sscanf(line, "VmRSS: %ld", &now);
    }
    std::fclose(f);
    return peak >= 0 && now >= 0;
}

// After each game: the memory of both processes, while they still run.
void sampleMemory() {
    for (Engine& e : engines) {
        long peak = 0, now = 0;
        if (!residentKb(e, peak, now)) continue;
        stats.peak_kb = std::max(stats.peak_kb, peak);
        if (e.games_in_process == 0) stats.first_game_kb = std::max(stats.first_game_kb, now);
        stats.last_game_kb = now;
        ++e.games_in_process;
    }
}

void record(const Engine* black, const Engine* white, const GameResult& g) {
    ++stats.games;
    for (int k = 0; k < 2; ++k)
        for (int kind = 0; kind < 2; ++kind) {
            if (!(g.claims[k] >> kind & 1)) continue;
            ++stats.claims[kind];
            stats.unconfirmed[kind] += g.winner != k + 1;
        }
    if (g.failure.kind != NONE) ++stats.failures[g.failure.kind];
    if (g.winner == 0) {
        ++stats.draws;
        return;
    }
    ++stats.colour_wins[g.winner - 1];
    ++stats.engine_wins[(g.winner == 1 ? black : white)->label - 'A'];
}

void endProcess(Engine& e) {
    const Failure f = finish(e);
    if (f.kind == NONE) return;
    ++stats.failures[f.kind];
    std::fprintf(stdout, "engine %c: %s, %s\n", e.label, FAILURE_NAMES[f.kind], f.what.c_str());
}

int printSummary() {
    int failed = 0;
    for (int k = PROTOCOL; k < FAILURE_KINDS; ++k) failed += stats.failures[k];
    std::vector<double> t = stats.answer_ms;
    std::sort(t.begin(), t.end());
    const double median = t.empty() ? 0.0 : t[t.size() / 2];
    std::fprintf(stdout, "summary: %d games, %dx%d, rule %d, turn %d ms, match %d ms\n", stats.games, cfg.size,
                 cfg.size, cfg.rule, cfg.turn_ms, cfg.match_ms);
    std::fprintf(stdout, "  A wins %d, B wins %d, draws %d (Black wins %d, White wins %d)\n", stats.engine_wins[0],
                 stats.engine_wins[1], stats.draws, stats.colour_wins[0], stats.colour_wins[1]);
    std::fprintf(stdout, "  illegal moves %d, time-outs %d, crashes %d, protocol errors %d, stderr output %d\n",
                 stats.failures[ILLEGAL], stats.failures[TIMEOUT], stats.failures[CRASH], stats.failures[PROTOCOL],
                 stats.failures[STDERR_OUTPUT]);
    if (cfg.rule == 4) std::fprintf(stdout, "  Renju fouls reported (overline, double four): %d\n", stats.fouls);
    std::fprintf(stdout, "  missed immediate wins %d; games with an announced VCF %d (not won %d), VCT %d (not won %d)\n",
                 stats.missed_wins, stats.claims[0], stats.unconfirmed[0], stats.claims[1], stats.unconfirmed[1]);
    std::fprintf(stdout, "  %zu answers, median %.0f ms, worst %.0f ms = %.0f%% of the turn limit (%s); slowest START/RESTART %.0f ms\n",
                 t.size(), median, stats.worst_ms, 100.0 * stats.worst_ms / (cfg.turn_ms > 0 ? cfg.turn_ms : NO_TIME_ANSWER_MS),
                 stats.worst_where.empty() ? "-" : stats.worst_where.c_str(), stats.worst_start_ms);
    std::fprintf(stdout, "  engine memory: peak resident %.1f MiB; resident after a process's first game %.1f MiB, after the last %.1f MiB\n",
                 stats.peak_kb / 1024.0, stats.first_game_kb / 1024.0, stats.last_game_kb / 1024.0);
    failed += stats.missed_wins;
    if (cfg.swap2) {
        std::vector<double> w = swap2_stats.answer_ms;
        std::sort(w.begin(), w.end());
        const Swap2Stats& s = swap2_stats;
        std::fprintf(stdout,
                     "  swap2: %d proposals; second player SWAP %d, one stone %d, two stones %d; first player SWAP %d, "
                     "sixth stone %d; UNKNOWN from A %d, from B %d\n",
                     s.proposals, s.swaps[0], s.stays[0], s.two_stones, s.swaps[1], s.stays[1], s.unknown[0],
                     s.unknown[1]);
        std::fprintf(stdout, "  swap2: %zu answers, median %.0f ms, worst %.0f ms\n", w.size(),
                     w.empty() ? 0.0 : w[w.size() / 2], w.empty() ? 0.0 : w.back());
    }
    std::fprintf(stdout, "%s\n", failed == 0 ? "PASS" : "FAIL");
    return failed == 0 ? 0 : 1;
}

void usage() {
    std::fprintf(stdout,
                 "usage: match_runner [options] ENGINE [ENGINE2]\n"
                 "  --size 15|20          board size (15)\n"
                 "  --rule 0|1|4|8|9      0 free-style, 1 exact five, 4 Renju on 15x15, 8 caro, 9 caro with\n"
                 "                        exact five (0)\n"
                 "  --openings LIST       openings to play, 1-based: \"1-3,7\" (1); each is played twice\n"
                 "  --openings-file FILE  one opening a line (default: the set for the size and rule)\n"
                 "  --turn MS             timeout_turn (300); 0: as fast as possible, answers within 50 ms\n"
                 "  --match MS            timeout_match, 0 for none (30000)\n"
                 "  --tolerance MS        grace before an answer counts as late (0)\n"
                 "  --start-timeout MS    limit for the reply to START and RESTART (30000)\n"
                 "  --fresh               new engine processes for every game\n"
                 "  --depth N             INFO max_depth N for both engines (none)\n"
                 "  --nodes N             INFO max_node N for both engines (none)\n"
                 "  --info-a \"KEY VALUE\"  one more INFO line for engine A alone (repeatable)\n"
                 "  --info-b \"KEY VALUE\"  the same for engine B\n"
                 "  --threads N[,M]       INFO thread_num N for both engines, or N for A and M for B (none)\n"
                 "  --ponder A|B|AB       INFO pondering 1 for engine A, B or both (none)\n"
                 "  --record              print the moves of every game\n"
                 "  --swap2               open with the Swap2 steps (SWAP2BOARD); an engine answering UNKNOWN\n"
                 "                        gets the opening of the list and keeps its colour\n"
                 "  --log                 echo every line exchanged\n"
                 "  --first-mover-names A|B|AB  these engines name colours by the first mover in their\n"
                 "                        messages (the others call themselves Black)\n");
}

bool intArg(const char* text, int& out) {
    char* end;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > 100000000) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseArgs(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--fresh") cfg.fresh = true;
        else if (a == "--log") cfg.log = true;
        else if (a == "--record") cfg.record = true;
        else if (a == "--swap2") cfg.swap2 = true;
        else if (a == "--first-mover-names" && has_value) cfg.first_mover_names = argv[++i];
        else if (a == "--depth" && has_value) { if (!intArg(argv[++i], cfg.max_depth)) return false; }
        else if (a == "--nodes" && has_value) {
            int nodes = 0;
            if (!intArg(argv[++i], nodes)) return false;
            cfg.max_nodes = nodes;
        }
        else if (a == "--threads" && has_value) {
            const std::string v = argv[++i];
            const size_t comma = v.find(',');
            if (!intArg(v.substr(0, comma).c_str(), cfg.threads[0])) return false;
            cfg.threads[1] = cfg.threads[0];
            if (comma != std::string::npos && !intArg(v.substr(comma + 1).c_str(), cfg.threads[1])) return false;
        }
        else if (a == "--ponder" && has_value) {
            const std::string v = argv[++i];
            if (v != "A" && v != "B" && v != "AB") return false;
            cfg.ponder[0] = v != "B";
            cfg.ponder[1] = v != "A";
        }
        else if (a == "--size" && has_value) { if (!intArg(argv[++i], cfg.size)) return false; }
        else if (a == "--rule" && has_value) { if (!intArg(argv[++i], cfg.rule)) return false; }
        else if (a == "--openings" && has_value) cfg.openings = argv[++i];
        else if ((a == "--info-a" || a == "--info-b") && has_value) {
            const std::string line = argv[++i];
            if (line.empty() || line.find('\n') != std::string::npos) return false;
            cfg.engine_info[a == "--info-a" ? 0 : 1] += "INFO " + line + "\n";
        }
        else if (a == "--openings-file" && has_value) cfg.openings_file = argv[++i];
        else if (a == "--turn" && has_value) { if (!intArg(argv[++i], cfg.turn_ms)) return false; }
        else if (a == "--match" && has_value) { if (!intArg(argv[++i], cfg.match_ms)) return false; }
        else if (a == "--tolerance" && has_value) { if (!intArg(argv[++i], cfg.tolerance_ms)) return false; }
        else if (a == "--start-timeout" && has_value) { if (!intArg(argv[++i], cfg.start_timeout_ms)) return false; }
        else if (a.compare(0, 2, "--") == 0) return false;
        else cfg.engine_paths.push_back(a);
    }
    if (cfg.engine_paths.empty() || cfg.engine_paths.size() > 2) return false;
    if (cfg.size != 15 && cfg.size != 20) return false;
    if (cfg.rule != 0 && cfg.rule != 1 && cfg.rule != 4 && cfg.rule != 8 && cfg.rule != 9) return false;
    if (cfg.rule == 4 && cfg.size != 15) return false;  // Renju is played on 15x15 only
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!parseArgs(argc, argv)) {
        usage();
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);  // a dead engine shows as a failed write, not a dead runner
    if (cfg.openings_file.empty()) cfg.openings_file = defaultOpeningsFile();
    std::vector<Opening> all;
    std::vector<int> chosen;
    if (!loadOpenings(all)) return 2;
    if (!selectOpenings(cfg.openings, static_cast<int>(all.size()), chosen)) {
        std::fprintf(stdout, "bad --openings \"%s\": %zu openings in %s\n", cfg.openings.c_str(), all.size(),
                     cfg.openings_file.c_str());
        return 2;
    }
    for (int k = 0; k < 2; ++k) {
        engines[k].label = static_cast<char>('A' + k);
        engines[k].path = cfg.engine_paths[cfg.engine_paths.size() == 2 ? static_cast<size_t>(k) : 0];
    }
    const int total = static_cast<int>(chosen.size()) * 2;
    int number = 0;
    for (int index : chosen) {
        const Opening& o = all[static_cast<size_t>(index - 1)];
        for (int swap = 0; swap < 2; ++swap) {
            Engine* black = &engines[swap];
            Engine* white = &engines[1 - swap];
            // Under Swap2 engines[swap] is the first player, and the steps
            // decide who is Black.
            const GameResult g = cfg.swap2 ? playSwap2Game(&engines[swap], &engines[1 - swap], o, black, white)
                                           : playGame(black, white, o);
            // A failed engine is in no known state: it starts afresh.
            if (g.failed_colour != 0) stop(*(g.failed_colour == 1 ? black : white));
            sampleMemory();
            record(black, white, g);
            printGame(++number, total, o, black, white, g);
            if (cfg.fresh)
                for (Engine& e : engines) endProcess(e);
        }
    }
    for (Engine& e : engines) endProcess(e);
    return printSummary();
}

// A small process driver for the engine binary (POSIX pipes, fork and exec).
#include "tests/support/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs the engine as a child process joined by three pipes, either in dialogue or for one scripted
// session. The dialogue goes startEngine, then sendText and readLine in turn, then closeAndWait,
// and only then remainingOutput and stderrOutput, which read to end of file and would block while
// the engine runs with those pipes open. EngineProcess carries the descriptors, the pid and the
// unread bytes between these calls. runSession shares none of that state: a second child feeds the
// input while the parent drains both outputs under one deadline.
int64_t steadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

int64_t nowMs() { return steadyNowMs(); }

// Blocks until every write end of the pipe is closed or a read fails.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// The binary under test: the one this build made, unless MORVANE_ENGINE
// names another (tools/test_windows.sh runs these tests against the Windows
// executable under Wine that way).
const char* enginePath() {
    const char* other = std::getenv("MORVANE_ENGINE");
    // A variable that is set but empty counts as unset.
    return other && other[0] ? other : MORVANE_ENGINE_PATH;
}

}  // namespace

// True means only that the fork succeeded. A binary that cannot be executed shows up later, as
// exit code 127 from closeAndWait, and a refused memory limit as 126.
bool startEngine(EngineProcess& engine, const char* path) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0) return false;
    if (pipe(out_pipe) != 0) return false;
    if (pipe(err_pipe) != 0) return false;
    const char* binary = path ? path : enginePath();  // before fork: no getenv in the child
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must also drop in_pipe[1]: holding a write end of its own stdin, it would
        // never see the input end.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        // Set after the fork, so the limit binds the engine and not the test process; exec keeps
        // it.
        if (engine.address_limit > 0) {
            const rlimit limit = {static_cast<rlim_t>(engine.address_limit), static_cast<rlim_t>(engine.address_limit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        execl(binary, binary, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and the stdio buffers
        // copied from the parent.
        _exit(127);
    }
    // While the parent held the output write ends, its reads would never reach end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // An engine started later must not inherit this one's pipe ends: its copy
    // of the write end would keep this engine's input from ever ending.
    for (int fd : {in_pipe[1], out_pipe[0], err_pipe[0]}) fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Writing to an engine that has exited then fails, and sendText returns false, instead of the
    // signal killing the test. The setting holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
    engine.pid = pid;
    engine.to_engine = in_pipe[1];
    engine.from_engine = out_pipe[0];
    engine.from_stderr = err_pipe[0];
    engine.pending.clear();
    return true;
}

bool sendText(EngineProcess& engine, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted.
        const ssize_t n = write(engine.to_engine, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readLine(EngineProcess& engine, std::string& line, int timeout_ms) {
    const int64_t deadline = nowMs() + timeout_ms;
    for (;;) {
        // Buffered lines are served before the clock is checked. If one read brings "A\nB\n", this
        // call returns "A" and the next returns "B" without touching the pipe.
        const size_t eol = engine.pending.find('\n');
        if (eol != std::string::npos) {
            line = engine.pending.substr(0, eol);
            engine.pending.erase(0, eol + 1);
            return true;
        }
        // The wait is recomputed each round, so output trickling in without a line end cannot
        // stretch the deadline. A partial line stays in pending for the next call.
        const int64_t left = deadline - nowMs();
        if (left <= 0) return false;
        pollfd pfd = {engine.from_engine, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(engine.from_engine, buffer, sizeof buffer);
        if (n <= 0) return false;
        engine.pending.append(buffer, static_cast<size_t>(n));
    }
}

int closeAndWait(EngineProcess& engine, int timeout_ms) {
    if (engine.to_engine >= 0) close(engine.to_engine);
    engine.to_engine = -1;
    const int64_t deadline = nowMs() + timeout_ms;
    int status = 0;
    for (;;) {
        // waitpid has no timeout, so it is polled without blocking, with 2 ms pauses.
        const pid_t r = waitpid(engine.pid, &status, WNOHANG);
        if (r == engine.pid) break;
        if (nowMs() > deadline) {
            kill(engine.pid, SIGKILL);
            // The second wait collects the killed process, which would otherwise remain as a
            // zombie.
            waitpid(engine.pid, &status, 0);
            return -1;
        }
        usleep(2000);
    }
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string remainingOutput(EngineProcess& engine) {
    // The pending bytes left the pipe earlier, so they come first.
    std::string text = engine.pending + readAll(engine.from_engine);
    engine.pending.clear();
    close(engine.from_engine);
    engine.from_engine = -1;
    return text;
}

std::string stderrOutput(EngineProcess& engine) {
    if (engine.from_stderr < 0) return "";
    std::string text = readAll(engine.from_stderr);
    close(engine.from_stderr);
    engine.from_stderr = -1;
    return text;
}

long processStatusKb(const EngineProcess& engine, const char* field) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", engine.pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    const size_t n = std::strlen(field);
    char line[256];
    // Stays -1 when no line has the field. The name is given without its colon and must match up
    // to it; atol then skips the blanks and stops before the unit, so "VmRSS:  5120 kB" gives
    // 5120.
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

Session runSession(const std::string& input, int timeout_ms) {
    Session session;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return session;
    const char* binary = enginePath();
    const pid_t pid = fork();
    if (pid < 0) return session;
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Set before the writer is forked, so it inherits this: if the engine exits early, its write
    // fails and it finishes normally.
    signal(SIGPIPE, SIG_IGN);
    // Feed the input from a child writer so that a large input cannot
    // deadlock against a full output pipe.
    const pid_t writer = fork();
    if (writer == 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(in_pipe[1]);
        _exit(0);
    }
    // The engine sees the end of its input only when the writer and the parent have both closed
    // this end.
    close(in_pipe[1]);
    std::string out, err;
    const int64_t deadline = nowMs() + timeout_ms;
    bool out_open = true, err_open = true;
    while ((out_open || err_open) && nowMs() < deadline) {
        pollfd pfds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        // Waits at most 200 ms at a time, so the deadline is checked even when the engine is
        // silent.
        const int r = poll(pfds, 2, 200);
        if (r <= 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report only POLLHUP; the read then returns 0 and marks that stream
            // as finished.
            if (!(pfds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (i == 0 ? !out_open : !err_open) continue;
            const ssize_t n = read(pfds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                (i == 0 ? out_open : err_open) = false;
                continue;
            }
            (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
        }
    }
    int status = 0;
    // A stream still open here means the deadline passed. Killing the engine keeps the wait below
    // from hanging and gives exit code -1; with its read end gone, a writer blocked on a full pipe
    // fails and ends too.
    if (out_open || err_open) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    waitpid(writer, nullptr, 0);
    close(out_pipe[0]);
    close(err_pipe[0]);
    session.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    session.stderr_text = err;
    size_t start = 0;
    while (start < out.size()) {
        const size_t eol = out.find('\n', start);
        // Text after the last line end still counts as a line: "a\nb" gives a and b, while "a\n"
        // gives only a.
        if (eol == std::string::npos) {
            session.lines.push_back(out.substr(start));
            break;
        }
        session.lines.push_back(out.substr(start, eol - start));
        start = eol + 1;
    }
    return session;
}

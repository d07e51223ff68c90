// Memory settings through the engine binary, driven as a manager drives it:
// INFO max_memory, INFO hash_size and INFO thread_num against the engine's
// own VmSize, VmPeak and resident peak (from /proc/<pid>/status) after START
// on both boards and after long games, the MESSAGE for a limit too low or a
// table the machine cannot hold, and bad values refused.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "position/page_memory.h"
#include "position/position.h"

#include "tests/support/engine_game.h"
#include "tests/support/engine_process.h"

namespace {

// The sanitizer runtimes reserve terabytes of address space: the engine's
// VmSize says nothing about its own memory there.
#ifdef MORVANE_SANITIZED
constexpr bool SIZES_MEAN_SOMETHING = false;
#else
constexpr bool SIZES_MEAN_SOMETHING = true;
#endif

constexpr long LIMIT_350_MIB = 367001600;
constexpr long LIMIT_64_MIB = 67108864;
constexpr long LIMIT_32_MIB = 33554432;
constexpr long MiB = 1 << 20;
const char* const TIME_SETTINGS = "INFO timeout_turn 300\nINFO timeout_match 1000000\nINFO time_left 1000000\n";
const char* const ABOUT_PREFIX = "name=\"Morvane\"";

// Sends commands followed by ABOUT and returns every line written before the
// ABOUT reply: INFO has no reply of its own, so ABOUT marks where the engine
// has taken the commands in.
std::vector<std::string> sendAndSync(EngineProcess& e, const std::string& commands) {
    std::vector<std::string> lines;
    EXPECT_TRUE(sendText(e, commands + "ABOUT\n"));
    for (std::string line; readLine(e, line);) {
        if (line.rfind(ABOUT_PREFIX, 0) == 0) return lines;
        lines.push_back(line);
    }
    ADD_FAILURE() << "no ABOUT reply after: " << commands;
    return lines;
}

long vmSize(const EngineProcess& e) { return processStatusKb(e, "VmSize") * 1024; }

void expectUnder(const EngineProcess& e, long limit, const char* when) {
    if (!SIZES_MEAN_SOMETHING) return;
    const long size = vmSize(e), peak = processStatusKb(e, "VmPeak") * 1024;
    EXPECT_GT(size, 0) << when;
    EXPECT_LT(size, limit) << when << ": VmSize " << size / double(MiB) << " MiB, VmPeak " << peak / double(MiB)
                           << " MiB";
}

void expectGame(EngineProcess& e, int size, int moves) {
    const EngineGame game = playEngineGame(e, size, moves);
    EXPECT_EQ(game.failure, "");
    EXPECT_EQ(game.engine_moves, moves);
}

// A game against a second engine process of default settings: both search
// in earnest, and the engine under test fills its table.
void expectSearchedGame(EngineProcess& e, int size, int moves) {
    EngineProcess opponent;
    ASSERT_TRUE(startEngine(opponent));
    EXPECT_EQ(sendAndSync(opponent, "START " + std::to_string(size) + "\n" + TIME_SETTINGS),
              std::vector<std::string>{"OK"});
    const EngineGame game = playEngineGame(e, size, moves, &opponent);
    EXPECT_EQ(game.failure, "");
    EXPECT_EQ(game.engine_moves, moves);
    EXPECT_EQ(closeAndWait(opponent), 0);
}

const std::vector<std::string> NOTHING;
bool isMemoryMessage(const std::string& line) { return line.rfind("MESSAGE memory limit below", 0) == 0; }

// VmPeak (address space) and the resident peak VmHWM both under limit.
void expectPeaksUnder(const EngineProcess& e, long limit, const char* when) {
    if (!SIZES_MEAN_SOMETHING) return;
    const long peak = processStatusKb(e, "VmPeak") * 1024, resident = processStatusKb(e, "VmHWM") * 1024;
    EXPECT_GT(peak, 0) << when;
    EXPECT_LT(peak, limit) << when << ": VmPeak " << peak / double(MiB) << " MiB";
    EXPECT_LT(resident, limit) << when << ": VmHWM " << resident / double(MiB) << " MiB";
}

TEST(MemoryProtocol, A350MiBLimitHoldsOnBothBoardsAndThroughAGame) {
    EngineProcess e;
    ASSERT_TRUE(startEngine(e));
    EXPECT_EQ(sendAndSync(e, "START 15\n"), std::vector<std::string>{"OK"});
    EXPECT_EQ(sendAndSync(e, "INFO max_memory 367001600\n"), NOTHING);
    expectUnder(e, LIMIT_350_MIB, "after START 15");
    EXPECT_EQ(sendAndSync(e, "START 20\n"), std::vector<std::string>{"OK"});
    expectUnder(e, LIMIT_350_MIB, "after START 20");
    sendAndSync(e, TIME_SETTINGS);
    expectSearchedGame(e, 20, 40);
    expectUnder(e, LIMIT_350_MIB, "after a game on 20 x 20");
    // Seven helper threads for the root tests, each with a position and a
    // stack: the table makes room for them.
    EXPECT_EQ(sendAndSync(e, "INFO thread_num 8\nRESTART\n"), std::vector<std::string>{"OK"});
    expectUnder(e, LIMIT_350_MIB, "with 8 threads");
    expectSearchedGame(e, 20, 40);
    expectUnder(e, LIMIT_350_MIB, "after a game on 20 x 20 with 8 threads");
    if (SIZES_MEAN_SOMETHING) {
        // Everything the engine ever held came after a limit it fits under.
        EXPECT_LT(processStatusKb(e, "VmPeak") * 1024, LIMIT_350_MIB);
    }
    EXPECT_EQ(closeAndWait(e), 0);
}

TEST(MemoryProtocol, A64MiBLimitHoldsOn15AndIsReportedOnceOn20) {
    EngineProcess e;
    ASSERT_TRUE(startEngine(e));
    EXPECT_EQ(sendAndSync(e, "START 15\nINFO max_memory 67108864\n"), std::vector<std::string>{"OK"});
    expectUnder(e, LIMIT_64_MIB, "after START 15");
    sendAndSync(e, TIME_SETTINGS);
    expectSearchedGame(e, 15, 40);
    expectUnder(e, LIMIT_64_MIB, "after a game on 15 x 15");
    // The 20 x 20 line tables alone take more: the engine says so once and
    // plays on with the smallest table.
    const std::vector<std::string> start20 = sendAndSync(e, "START 20\n");
    ASSERT_EQ(start20.size(), 2u);
    EXPECT_TRUE(isMemoryMessage(start20[0])) << start20[0];
    EXPECT_EQ(start20[1], "OK");
    EXPECT_EQ(sendAndSync(e, "INFO max_memory 67108864\nRESTART\nSTART 20\n"),
              (std::vector<std::string>{"OK", "OK"}));
    sendAndSync(e, TIME_SETTINGS);
    expectGame(e, 20, 10);
    // A new setting that still does not fit is reported again.
    const std::vector<std::string> lower = sendAndSync(e, "INFO max_memory 67108000\n");
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_TRUE(isMemoryMessage(lower[0])) << lower[0];
    EXPECT_EQ(sendAndSync(e, "INFO max_memory 367001600\n"), NOTHING);
    expectUnder(e, LIMIT_350_MIB, "after raising the limit on 20 x 20");
    EXPECT_EQ(closeAndWait(e), 0);
}

// A limit sent before START holds from the start: the default table is never
// allocated, so not even the peak goes over.
TEST(MemoryProtocol, ALimitBeforeStartHoldsForThePeakToo) {
    EngineProcess e;
    ASSERT_TRUE(startEngine(e));
    EXPECT_EQ(sendAndSync(e, "INFO max_memory 67108864\nSTART 15\n"), std::vector<std::string>{"OK"});
    sendAndSync(e, TIME_SETTINGS);
    expectGame(e, 15, 10);
    expectUnder(e, LIMIT_64_MIB, "after a game on 15 x 15");
    if (SIZES_MEAN_SOMETHING) {
        EXPECT_LT(processStatusKb(e, "VmPeak") * 1024, LIMIT_64_MIB);
    }
    EXPECT_EQ(closeAndWait(e), 0);
}

// The helper threads' positions and stacks count: under 32 MiB there is no
// room for any helper, and the engine says so once and plays on one thread.
TEST(MemoryProtocol, A32MiBLimitTakesTheHelpersItHasNoRoomFor) {
    for (const char* order : {"INFO max_memory 33554432\nINFO thread_num 8\nSTART 15\n",
                              "START 15\nINFO max_memory 33554432\nINFO thread_num 8\n"}) {
        SCOPED_TRACE(order);
        EngineProcess e;
        ASSERT_TRUE(startEngine(e));
        const std::vector<std::string> reply = sendAndSync(e, order);
        ASSERT_EQ(reply.size(), 2u);
        const std::string& message = reply[0] == "OK" ? reply[1] : reply[0];
        EXPECT_TRUE(isMemoryMessage(message)) << message;
        EXPECT_NE(message.find(" 1 of 8 threads"), std::string::npos) << message;
        EXPECT_EQ(sendAndSync(e, "INFO thread_num 8\n"), NOTHING);  // said once
        sendAndSync(e, TIME_SETTINGS);
        expectSearchedGame(e, 15, 30);
        expectUnder(e, LIMIT_32_MIB, "after a game on 15 x 15");
        // Sent before the limit, the peak is the START figure of no limit.
        if (reply[0] != "OK") expectPeaksUnder(e, LIMIT_32_MIB, "after a game on 15 x 15");
        // Raised, the limit gives the helpers back.
        EXPECT_EQ(sendAndSync(e, "INFO max_memory 367001600\nRESTART\n"), std::vector<std::string>{"OK"});
        expectSearchedGame(e, 15, 10);
        expectUnder(e, LIMIT_350_MIB, "with 8 threads under 350 MiB");
        EXPECT_EQ(closeAndWait(e), 0);
    }
}

// Commands before the limit and START allocate nothing: the table and the
// helpers come at START, within the limit, and so does the peak.
TEST(MemoryProtocol, NothingIsAllocatedBeforeStart) {
    EngineProcess e;
    ASSERT_TRUE(startEngine(e));
    EXPECT_EQ(sendAndSync(e, "YXHASHCLEAR\nINFO thread_num 2\nINFO hash_size 65536\nINFO hash_size 0\n"), NOTHING);
    expectPeaksUnder(e, LIMIT_32_MIB, "before START");  // the default table alone takes 128 MiB
    const std::vector<std::string> reply = sendAndSync(e, "INFO max_memory 33554432\nSTART 15\n");
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_TRUE(isMemoryMessage(reply[0])) << reply[0];
    EXPECT_EQ(reply[1], "OK");
    sendAndSync(e, TIME_SETTINGS);
    expectGame(e, 15, 10);
    expectPeaksUnder(e, LIMIT_32_MIB, "after a game on 15 x 15");
    EXPECT_EQ(closeAndWait(e), 0);
}

// With no limit, sixteen threads on 20 x 20 keep the whole process under
// 300 MiB, resident peak included: the default table gives way to the
// helpers. Three threads keep the default table, four halve it.
TEST(MemoryProtocol, SixteenThreadsWithoutALimitStayUnder300MiB) {
    EngineProcess e;
    ASSERT_TRUE(startEngine(e));
    EXPECT_EQ(sendAndSync(e, "START 20\n"), std::vector<std::string>{"OK"});
    const long one_thread = vmSize(e);
    // A helper: a position and a 2 MiB stack; with the first, the room the
    // threads share.
    const long helper = static_cast<long>(sizeof(Position)) + 2 * MiB, shared = 4 * MiB;
    EXPECT_EQ(sendAndSync(e, "INFO thread_num 3\n"), NOTHING);
    if (SIZES_MEAN_SOMETHING) {
        EXPECT_NEAR(vmSize(e) - one_thread, 2 * helper + shared, MiB);
    }
    EXPECT_EQ(sendAndSync(e, "INFO thread_num 4\n"), NOTHING);
    if (SIZES_MEAN_SOMETHING) {
        EXPECT_NEAR(vmSize(e) - one_thread, 3 * helper + shared - 64 * MiB, MiB);
    }
    EXPECT_EQ(sendAndSync(e, "INFO thread_num 16\n" + std::string(TIME_SETTINGS)), NOTHING);
    expectSearchedGame(e, 20, 40);
    constexpr long LIMIT_300_MIB = 300 * MiB;
    expectPeaksUnder(e, LIMIT_300_MIB, "after a game on 20 x 20 with 16 threads");
    EXPECT_EQ(closeAndWait(e), 0);
}

// The machine's memory as /proc/meminfo gives it (MemTotal); 0 when it does
// not.
long memTotalBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long kb = 0;
    while (meminfo >> key >> kb)
        if (key == "MemTotal:") return kb * 1024;
    return 0;
}

// The largest power of two of MiB within half of the memory the process
// could hold, read here from /proc/meminfo and the process's own limit.
long halfOfTheMachineMiB(long address_limit) {
    long bytes = memTotalBytes();
    if (address_limit > 0 && address_limit < bytes) bytes = address_limit;
    long mib = 1;
    while (mib * 2 <= bytes / 2 / MiB) mib *= 2;
    return mib;
}

TEST(MemoryProtocol, TheMachineMemoryIsTheSystemsFigure) {
    ASSERT_GT(memTotalBytes(), 0);
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    uint64_t expected = static_cast<uint64_t>(memTotalBytes());
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < expected) expected = limit.rlim_cur;
    // MemTotal leaves out the memory the kernel keeps for itself at boot.
    EXPECT_GE(machineMemoryBytes(), expected);
    EXPECT_LT(machineMemoryBytes(), expected + expected / 8);
}

// A table beyond what the machine holds is never allocated: the request is
// cut to half of the machine's memory, here an address-space limit of 1 GiB
// set on the engine, and a MESSAGE says what the table got. The sanitizer
// runtimes need far more address space than any such limit.
TEST(MemoryProtocol, AHashSizeBeyondTheMachineIsCutAndSaidSo) {
    if (!SIZES_MEAN_SOMETHING) GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
    EngineProcess e;
    e.address_limit = 1024 * MiB;
    ASSERT_TRUE(startEngine(e));
    EXPECT_EQ(sendAndSync(e, "START 15\n"), std::vector<std::string>{"OK"});
    const long by_default = vmSize(e);
    const long cap_mib = halfOfTheMachineMiB(e.address_limit);
    const std::string message = "MESSAGE hash_size beyond what this machine holds: the table gets " +
                                std::to_string(cap_mib) + " MiB";
    for (const char* request : {"INFO hash_size 99999999999999999999999\n", "INFO hash_size 4294967296\n"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(sendAndSync(e, request), std::vector<std::string>{message});
        EXPECT_NEAR(vmSize(e) - by_default, (cap_mib - 128) * MiB, 2 * MiB);
        EXPECT_EQ(sendAndSync(e, "YXHASHCLEAR\n"), NOTHING);
        sendAndSync(e, TIME_SETTINGS);
        // Each request plays a game of its own: the board of the last one
        // would leave the engine's stones where the test's side plays.
        EXPECT_EQ(sendAndSync(e, "RESTART\n"), std::vector<std::string>{"OK"});
        expectGame(e, 15, 5);
        EXPECT_LT(processStatusKb(e, "VmHWM") * 1024, (cap_mib + 64) * MiB);
        EXPECT_EQ(sendAndSync(e, "INFO hash_size 0\n"), NOTHING);
    }
    EXPECT_EQ(closeAndWait(e), 0);
}

TEST(MemoryProtocol, HashSizeResizesTheTableWithinTheLimit) {
    EngineProcess e;
    ASSERT_TRUE(startEngine(e));
    EXPECT_EQ(sendAndSync(e, "START 15\n"), std::vector<std::string>{"OK"});
    const long by_default = vmSize(e);
    struct Step {
        const char* commands;
        long table_mib;  // the table's size it should leave, beside the rest of START 15
    };
    const Step steps[] = {
        {"INFO hash_size 16384\n", 16},     {"INFO hash_size 262144\n", 256},
        {"INFO hash_size 1\n", 1},          {"INFO hash_size 0\n", 128},
        {"INFO hash_size 700000\n", 512},   {"INFO max_memory 367001600\n", 256},
        {"INFO max_memory 0\n", 512},       {"INFO hash_size 0\n", 128},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.commands);
        EXPECT_EQ(sendAndSync(e, s.commands), NOTHING);
        if (SIZES_MEAN_SOMETHING) {
            EXPECT_NEAR(vmSize(e) - by_default, (s.table_mib - 128) * MiB, 2 * MiB);
        }
    }
    // On 20 x 20 the line tables leave 350 MiB room for 128 MiB only.
    EXPECT_EQ(sendAndSync(e, "INFO hash_size 524288\nINFO max_memory 367001600\nSTART 20\n"),
              std::vector<std::string>{"OK"});
    expectUnder(e, LIMIT_350_MIB, "after START 20 with hash_size 512 MiB");
    sendAndSync(e, TIME_SETTINGS);
    expectGame(e, 20, 5);
    EXPECT_EQ(closeAndWait(e), 0);
}

TEST(MemoryProtocol, BadSizesAreRefusedAndChangeNothing) {
    EngineProcess e;
    ASSERT_TRUE(startEngine(e));
    EXPECT_EQ(sendAndSync(e, "START 15\nINFO max_memory 67108864\n"), std::vector<std::string>{"OK"});
    const long before = vmSize(e);
    for (const char* bad : {"INFO max_memory -1\n", "INFO max_memory 12ab\n", "INFO max_memory\n",
                            "INFO hash_size 1e6\n", "INFO hash_size -4096\n", "INFO max_memory 0x100000\n"}) {
        SCOPED_TRACE(bad);
        const std::vector<std::string> reply = sendAndSync(e, bad);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0].rfind("ERROR", 0), 0u) << reply[0];
        EXPECT_EQ(vmSize(e), before);
    }
    // Far beyond any machine: no limit in practice, and no failure.
    EXPECT_EQ(sendAndSync(e, "INFO max_memory 99999999999999999999999999\n"), NOTHING);
    sendAndSync(e, TIME_SETTINGS);
    expectGame(e, 15, 5);
    EXPECT_EQ(closeAndWait(e), 0);
}

}  // namespace

// One thread against many: the threat checks at the root shared out among
// threads give the decision of the sequential order, cell and messages, on
// positions of every rule and size, and leave the position as they found it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "position/move_making.h"
#include "protocol/match_settings.h"
#include "search/decision.h"
#include "search/root_threat_checks.h"
#include "tests/support/board_setup.h"
#include "threats/outcome.h"

namespace {

#ifdef MORVANE_SANITIZED
constexpr int POSITIONS_PER_SOURCE = 2;
#else
constexpr int POSITIONS_PER_SOURCE = 5;
#endif

CaughtDecision decideWith(uint32_t threads) {
    limits.threads = threads;
    const CaughtDecision a = decideCatchingMessages();
    limits.threads = 1;
    return a;
}

std::vector<std::string> openingLines(const char* file) {
    std::ifstream in(std::string(MORVANE_OPENINGS_DIR) + "/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

bool decided() {
    uint16_t distance = 0;
    return checkOutcome(pos, pos.side_to_move, distance) != OUTCOME_NONE;
}

TEST(ParallelDecision, ThreadCountNeverChangesTheDecision) {
    ASSERT_EQ(prepareSearchThreads(8), 8u);
    struct Source {
        const char* file;
        uint16_t rule;
        uint16_t size;
    };
    const Source sources[] = {
        {"piskvork_openings_15x15.txt", 0, 15},         {"piskvork_openings_15x15.txt", 1, 15},
        {"renju_26_standard_openings_15x15.txt", 4, 15}, {"piskvork_openings_20x20.txt", 0, 20},
        {"piskvork_openings_20x20.txt", 1, 20},
    };
    std::mt19937 random(20261220);
    int compared = 0;
    for (const Source& s : sources) {
        const std::vector<std::string> openings = openingLines(s.file);
        ASSERT_GE(openings.size(), static_cast<size_t>(POSITIONS_PER_SOURCE)) << s.file;
        for (int i = 0; i < POSITIONS_PER_SOURCE; ++i) {
            const std::string& opening = openings[random() % openings.size()];
            newGame(s.rule, s.size);
            ASSERT_TRUE(playMoves(opening.c_str()));
            // A few more stones among the front candidates, so that threats
            // of both sides come into play.
            const int extra = static_cast<int>(random() % 12);
            for (int k = 0; k < extra && !decided(); ++k) {
                Cell c = front(pos.candidates);
                for (int skip = static_cast<int>(random() % 4); skip > 0; --skip)
                    if (pos.candidates.nodes[c].next != LIST_END) c = pos.candidates.nodes[c].next;
                makeMove(pos, c, pos.side_to_move);
            }
            if (decided()) continue;
            SCOPED_TRACE(std::string(s.file) + " rule " + std::to_string(s.rule) + "\n" + boardText());
            params.engine_colour = pos.side_to_move;
            const Snapshot before = takeSnapshot();
            const CaughtDecision one = decideWith(1);
            for (uint32_t threads : {2u, 8u}) {
                const CaughtDecision many = decideWith(threads);
                EXPECT_EQ(many.move, one.move) << threads << " threads";
                EXPECT_EQ(many.messages, one.messages) << threads << " threads";
                EXPECT_EQ(differenceFrom(before), "") << threads << " threads";
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 3 * POSITIONS_PER_SOURCE);
    prepareSearchThreads(1);
}

}  // namespace

// Every win the VCF and VCT searches return, checked by the proof search of
// tests/support/threat_proof.h, which shares none of their move generation.
//
// The corpus: every ply of short self-play games on every rule and board,
// positions reported from managed games, and hand-built positions for the
// defences the searches once missed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "patterns/move_making.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "search/decision.h"
#include "search/search_settings.h"
#include "tests/support/board_setup.h"
#include "tests/support/game_position.h"
#include "tests/support/threat_proof.h"
#include "threats/outcome.h"
#include "threats/renju_foul.h"
#include "threats/search_clock.h"
#include "threats/sound_threats.h"
#include "threats/vcf.h"
#include "threats/vct.h"

namespace {

struct Tally {
    int wins = 0, confirmed = 0, longer = 0, refuted = 0, undecided = 0;
    std::string refuted_at;
    void add(Verdict v, const std::string& where) {
        ++wins;
        if (v == Verdict::CONFIRMED) ++confirmed;
        if (v == Verdict::LONGER) ++longer;
        if (v == Verdict::UNDECIDED) ++undecided;
        if (v == Verdict::REFUTED) {
            ++refuted;
            if (refuted_at.size() < 2000) refuted_at += where + "\n";
        }
    }
};

std::string movesText() {
    std::vector<Cell> cells;
    for (Cell c = back(pos.played); c < MAX_CELLS; c = pos.played.nodes[c].prev) cells.insert(cells.begin(), c);
    std::string s;
    for (Cell c : cells) s += std::to_string(c % pos.size) + "," + std::to_string(c / pos.size) + " ";
    return s;
}

// The side to move's VCF (depth 30) and VCT (depth 20), as the decision runs
// them, each win put to the proof.
void checkPosition(Tally& vcf, Tally& vct, const std::string& name, uint64_t budget = 300000) {
    const Colour side = pos.side_to_move;
    const int root_ply = pos.ply;
    for (int kind = 0; kind < 2; ++kind) {
        Cell move = NONE16;
        armThreatDeadline(pos, NO_DEADLINE);
        const Score v = kind == 0 ? searchVcf(pos, 30, side, side, move, -SCORE_INF, SCORE_INF, true)
                                  : searchVct(pos, 20, side, side, move, -SCORE_INF, SCORE_INF, true);
        if (!(v > WIN_THRESHOLD)) continue;
        const int plies = WIN_SCORE - v - root_ply;
        const int64_t t0 = clockMs();
        const Verdict verdict = proveWin(plies, kind == 0 ? 30 : 20, budget);
        if (std::getenv("PROOF_VERBOSE") != nullptr)
            std::fprintf(stderr, "%s%s %s %d plies: %d, %lld ms\n", sound_threats ? "" : "first ",
                         kind == 0 ? "VCF" : "VCT", movesText().c_str(), plies, static_cast<int>(verdict),
                         static_cast<long long>(clockMs() - t0));
        (kind == 0 ? vcf : vct).add(verdict, name + " rule " + std::to_string(pos.rule) + " size " +
                                                 std::to_string(pos.size) + ": " + movesText() + "(" +
                                                 std::to_string(plies) + " plies)");
    }
}

class ThreatProof : public ::testing::Test {
protected:
    void TearDown() override {
        sound_threats = true;
        limits = SearchLimits{};
        loadDefaultParams();
    }
};

// Self-play on every rule and board: openings played on by the decision
// (bounded by nodes, so that the games repeat), every ply's VCF and VCT wins
// of the side to move put to the proof, for the sound searches and the
// first ones.
struct Source {
    const char* file;
    uint16_t rule, size;
};
const Source SOURCES[] = {
    {"piskvork_openings_15x15.txt", 0, 15}, {"piskvork_openings_15x15.txt", 1, 15},
    {"renju_26_standard_openings_15x15.txt", 4, 15}, {"piskvork_openings_20x20.txt", 0, 20},
    {"piskvork_openings_20x20.txt", 1, 20},  {"piskvork_openings_15x15.txt", 8, 15},
    {"piskvork_openings_15x15.txt", 9, 15},  {"piskvork_openings_20x20.txt", 8, 20},
    {"piskvork_openings_20x20.txt", 9, 20},
};

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::atoi(v) : fallback;
}

// Whether the blank-separated numbers of list include rule.
bool listsRule(const char* list, int rule) {
    for (char* end = nullptr;; list = end) {
        const long r = std::strtol(list, &end, 10);
        if (end == list) return false;
        if (r == rule) return true;
    }
}

void selfPlayCorpus(Tally& vcf, Tally& vct, Tally& first_vcf, Tally& first_vct) {
    const int games = envInt("PROOF_GAMES", 0), plies = envInt("PROOF_PLIES", 60);
    // PROOF_RULES="8 9" keeps those rules alone.
    const char* rules = std::getenv("PROOF_RULES");
    for (const Source& s : SOURCES) {
        if (rules != nullptr && !listsRule(rules, s.rule)) continue;
        const std::vector<std::string> openings = openingLines(s.file, static_cast<size_t>(games) * 7 + 1);
        for (int g = 0; g < games && static_cast<size_t>(g * 7) < openings.size(); ++g) {
            const std::string& opening = openings[static_cast<size_t>(g * 7)];
            newGame(s.rule, s.size);
            ASSERT_TRUE(playMoves(opening.c_str()));
            for (int ply = 0; ply < plies; ++ply) {
                sound_threats = false;
                checkPosition(first_vcf, first_vct, s.file);
                sound_threats = true;
                checkPosition(vcf, vct, s.file);
                uint16_t distance = 0;
                if (checkOutcome(pos, pos.side_to_move, distance) != OUTCOME_NONE && distance == 0) break;
                // The game goes on with the default decision, the same for both.
                limits = SearchLimits{};
                limits.max_nodes = 3000;
                params.engine_colour = pos.side_to_move;
                FILE* sink = std::tmpfile();
                message_out = sink;
                const Cell m = chooseMove(pos);
                message_out = stdout;
                std::fclose(sink);
                if (pos.board[m] != 0) break;
                makeMove(pos, m, pos.side_to_move);
            }
        }
    }
    sound_threats = true;
}

void printTally(const char* what, const Tally& t) {
    std::printf("%s: %d wins, %d confirmed, %d confirmed only longer, %d refuted, %d undecided\n%s", what, t.wins,
                t.confirmed, t.longer, t.refuted, t.undecided, t.refuted_at.c_str());
}

// Positions from managed games where the first searches announced a win
// that was none (stones in play order, the side to move attacks): a Renju
// three whose straight-four cells are fouls, a defence the VCT's defender
// missed, and a line a defence refutes while another wins.
const Source ISSUE_RULES[] = {{nullptr, 4, 15}, {nullptr, 0, 15}, {nullptr, 0, 15}};
const char* const ISSUE_POSITIONS[] = {
    "7,7 7,6 7,9 6,8 6,9 6,7 5,8 8,9 7,10 8,11 7,8 7,11 5,10 4,11 4,9 6,11 5,11 8,12",
    "7,7 8,6 5,9 7,6 6,6 8,8 8,9 9,7 5,7 9,6 7,9 9,9 9,8 7,5 10,8 8,5",
    "7,7 7,6 9,8 6,6 8,9 6,7 10,7 7,10 6,8 5,8 4,9 8,6 9,6 5,6 4,6 5,7 11,6 12,5 5,9 5,5 5,4",
};

TEST_F(ThreatProof, ReportedPositionsHoldOnlyProvedWins) {
    Tally sound_vcf, sound_vct, first_vcf, first_vct;
    for (int i = 0; i < 3; ++i) {
        newGame(ISSUE_RULES[i].rule, ISSUE_RULES[i].size);
        ASSERT_TRUE(playMoves(ISSUE_POSITIONS[i]));
        sound_threats = false;
        checkPosition(first_vcf, first_vct, "reported", 20000);
        sound_threats = true;
        checkPosition(sound_vcf, sound_vct, "reported", 20000);
    }
    printTally("first VCF", first_vcf);
    printTally("first VCT", first_vct);
    // The first searches claimed a win in every one; none is confirmed, and
    // the Renju one (the three that is none) is refuted outright.
    EXPECT_GE(first_vcf.wins + first_vct.wins, 3);
    EXPECT_EQ(first_vcf.confirmed + first_vct.confirmed + first_vcf.longer + first_vct.longer, 0);
    EXPECT_GE(first_vcf.refuted, 1);
    EXPECT_EQ(sound_vcf.wins, sound_vcf.confirmed);
    EXPECT_EQ(sound_vct.wins, sound_vct.confirmed);
}

// The proof knows the caro four's second block: a four-three whose four is
// stopped at the far end of its five (and the block makes an open four) is
// a win in five plies under free-style and none under caro; the searches
// say the same.
TEST_F(ThreatProof, CaroFourThreeRefutedAtTheFarEnd) {
    const char* moves = "3,7 2,7 4,7 8,8 5,7 8,9 6,8 8,10 6,9 14,14";
    for (const uint16_t rule : {0, 8, 9}) {
        SCOPED_TRACE("rule " + std::to_string(rule));
        newGame(rule, 15);
        ASSERT_TRUE(playMoves(moves));
        EXPECT_EQ(proveWin(5, 1, 20000), rule == 0 ? Verdict::CONFIRMED : Verdict::REFUTED);
        Cell move = NONE16;
        armThreatDeadline(pos, NO_DEADLINE);
        const Score v = searchVcf(pos, 30, pos.side_to_move, pos.side_to_move, move, -SCORE_INF, SCORE_INF, true);
        EXPECT_EQ(v > WIN_THRESHOLD, rule == 0);
        Tally vcf, vct;
        checkPosition(vcf, vct, "far end");
        EXPECT_EQ(vcf.wins + vct.wins, vcf.confirmed + vct.confirmed);
    }
}

// The self-play corpus takes minutes: on demand, PROOF_GAMES=N games per
// rule and board (PROOF_PLIES plies each, 60 by default; PROOF_RULES picks
// rules). The first
// searches run on the same positions for comparison, unasserted.
TEST_F(ThreatProof, EverySelfPlayWinHolds) {
    if (envInt("PROOF_GAMES", 0) == 0) GTEST_SKIP() << "set PROOF_GAMES to run the self-play corpus";
    Tally vcf, vct, first_vcf, first_vct;
    selfPlayCorpus(vcf, vct, first_vcf, first_vct);
    printTally("VCF", vcf);
    printTally("VCT", vct);
    printTally("first VCF", first_vcf);
    printTally("first VCT", first_vct);
    EXPECT_GT(vcf.wins + vct.wins, 10);
    EXPECT_EQ(vcf.refuted + vcf.undecided, 0);
    EXPECT_EQ(vct.refuted + vct.undecided, 0);
}

// One position on demand: PROOF_POSITION="rule size x,y x,y ..." (play
// order, first stone Black), the side to move's wins put to the proof.
TEST_F(ThreatProof, GivenPosition) {
    const char* given = std::getenv("PROOF_POSITION");
    if (given == nullptr) GTEST_SKIP() << "set PROOF_POSITION to check a position";
    int rule = 0, size = 15, used = 0;
    ASSERT_EQ(std::sscanf(given, "%d %d %n", &rule, &size, &used), 2);
    newGame(static_cast<uint16_t>(rule), static_cast<uint16_t>(size));
    ASSERT_TRUE(playMoves(given + used));
    for (const bool sound : {false, true}) {
        Tally vcf, vct;
        sound_threats = sound;
        checkPosition(vcf, vct, "given");
        printTally(sound ? "VCF" : "first VCF", vcf);
        printTally(sound ? "VCT" : "first VCT", vct);
    }
}

}  // namespace

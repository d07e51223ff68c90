// The line pattern tables: hand-checked stretches under each rule, the shape
// of every entry of every table, and entry-by-entry agreement with the
// reference classifier of the test support.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "patterns/line_patterns.h"
#include "position/thread_burst.h"
#include "tests/support/game_position.h"
#include "tests/support/line_reference.h"
#include "tests/support/rule_judge.h"

namespace {

const char* const kKindNames[13] = {"OVERLINE",        "FIVE",           "OPEN_FOUR",  "FOUR",          "OPEN_THREE_WIDE",
                                    "OPEN_THREE_NARROW", "CLOSED_THREE", "OPEN_TWO_WIDE", "OPEN_TWO_NARROW",
                                    "CLOSED_TWO",      "OPEN_ONE_WIDE",  "OPEN_ONE_NARROW", "CLOSED_ONE"};
const char* const kKeyNames[4] = {"five", "defence", "four", "three"};

// The entry as text: kinds, then key pairs, each list up to its first 0xFFFF;
// any slot after it that does not hold 0xFFFF shows as "!slot=value".
std::string show(const LineEntry& e) {
    std::string s = "kinds:";
    bool ended = false;
    for (int i = 0; i < MAX_ENTRY_KINDS; ++i) {
        const uint16_t k = e.kinds[i];
        if (k == NONE16) ended = true;
        else if (ended || k >= 13) s += " !" + std::to_string(i) + "=" + std::to_string(k);
        else s += std::string(" ") + kKindNames[k];
    }
    s += " keys:";
    ended = false;
    for (int i = 0; i < MAX_ENTRY_KEYS; ++i) {
        const KeyPair& p = e.keys[i];
        if (p.key_kind == NONE16) ended = true;
        if (ended && p.key_kind == NONE16 && p.pos == NONE16) continue;
        if (ended || p.key_kind >= 4)
            s += " !" + std::to_string(i) + "=" + std::to_string(p.key_kind) + "/" + std::to_string(p.pos);
        else s += std::string(" ") + kKeyNames[p.key_kind] + "@" + std::to_string(p.pos);
    }
    return s;
}

// A line code written as a pattern, position 0 first.
std::string patternText(uint32_t code, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += ((code >> i) & 1u) ? 'X' : '.';
    return text;
}

bool sameEntry(const LineEntry& a, const LineEntry& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

LineEntry emptyEntry() {
    LineEntry e;
    std::memset(&e, 0xFF, sizeof e);
    return e;
}

// What the engine's entry must hold for a reference classification: every
// kind, and the key pairs up to the 13 slots an entry has.
LineEntry entryFromReference(const ReferenceEntry& ref) {
    LineEntry e = emptyEntry();
    for (int i = 0; i < ref.kind_count && i < MAX_ENTRY_KINDS; ++i) e.kinds[i] = ref.kinds[i];
    for (int i = 0; i < ref.key_count && i < MAX_ENTRY_KEYS; ++i) e.keys[i] = {ref.keys[i].key_kind, ref.keys[i].pos};
    return e;
}

LineEntry classified(uint32_t code, int length, uint16_t rule) {
    LineEntry e;
    classifyLine(e, code, length, rule);
    return e;
}

// Both table sets as START and a rule change for a 20 x 20 board leave them.
void useLineTables(uint16_t rule) {
    ensureFreestyleTables();
    ensureLineTables(rule, 20);
}

// Deterministic codes of a length, of varying stone density (a quarter,
// a half, three quarters of the cells hold a stone).
struct CodeSampler {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t code(int length, int i) {
        const uint64_t a = next(), b = next();
        const uint64_t bits = i % 3 == 0 ? (a & b) : i % 3 == 1 ? a : (a | b);
        return static_cast<uint32_t>(bits & ((uint64_t{1} << length) - 1));
    }
};

// Compares a table's entry for a code with the reference classification,
// left in ref; counts the disagreements and reports the first few.
struct Agreement {
    const char* table_name;
    int rule;
    long compared = 0;
    long differing = 0;
    void check(const LineEntry& actual, uint32_t code, int length, ReferenceEntry& ref) {
        referenceClassify(ref, code, length, rule);
        const LineEntry expected = entryFromReference(ref);
        ++compared;
        if (ref.kind_count <= MAX_ENTRY_KINDS && sameEntry(actual, expected)) return;
        if (++differing <= 5)
            ADD_FAILURE() << table_name << " rule " << rule << " " << patternText(code, length) << " ("
                          << ref.kind_count << " kinds)\n  table:     " << show(actual)
                          << "\n  reference: " << show(expected);
    }
};

// ---------------------------------------------------------------------------
// Hand-checked stretches. rules: the rule codes the row holds for.

struct Case {
    const char* text;
    const char* rules;
    std::vector<uint16_t> kinds;
    std::vector<KeyPair> keys;
};

const std::vector<Case>& handCheckedCases() {
    static const std::vector<Case> cases = {
        {"XXXXX", "014", {FIVE}, {}},
        {"XXXXXX", "0", {FIVE}, {}},  // the sixth stone uncounted
        {"XXXXXX", "14", {OVERLINE}, {}},
        {"XXXXXXX", "0", {FIVE}, {}},
        {"XXXXXXX", "14", {OVERLINE}, {}},
        {".XXXX.", "014", {OPEN_FOUR}, {}},
        {"X.XXXX.", "0", {OPEN_FOUR}, {}},
        {"X.XXXX.", "14", {FOUR}, {{FIVE_CELL, 6}}},  // position 1 would make six
        {".XXXX.X", "0", {OPEN_FOUR}, {}},
        {".XXXX.X", "14", {FOUR}, {{FIVE_CELL, 0}}},  // the six-aware four runs before the open four
        {"X.XXXX", "0", {FOUR}, {{FIVE_CELL, 1}}},
        {"X.XXXX", "14", {}, {}},  // its only five is a six: claimed, nothing recorded
        {"XX.XXX..", "0", {FOUR}, {{FIVE_CELL, 2}}},
        {"XX.XXX..", "14", {CLOSED_THREE}, {{FOUR_CELL, 6}, {FOUR_CELL, 7}}},
        {"XXX.X", "014", {FOUR}, {{FIVE_CELL, 3}}},
        {"XXX.X.XXX", "014", {FOUR, FOUR}, {{FIVE_CELL, 3}, {FIVE_CELL, 5}}},
        {"XX.XX.XX", "014", {FOUR, FOUR}, {{FIVE_CELL, 2}, {FIVE_CELL, 5}}},
        {"X.XXX.X", "014", {FOUR, FOUR}, {{FIVE_CELL, 1}, {FIVE_CELL, 5}}},
        {"XXXX.XXXX", "0", {FOUR, FOUR}, {{FIVE_CELL, 4}, {FIVE_CELL, 4}}},
        {"XXXX.XXXX", "14", {}, {}},
        {"..XXX..", "014", {OPEN_THREE_WIDE}, {{THREE_DEFENCE_CELL, 1}, {THREE_DEFENCE_CELL, 5}}},
        {".XXX..", "014", {OPEN_THREE_NARROW},
         {{THREE_DEFENCE_CELL, 0}, {THREE_DEFENCE_CELL, 4}, {THREE_DEFENCE_CELL, 5}}},
        {"..XXX...XXX..", "014", {OPEN_THREE_WIDE, OPEN_THREE_WIDE},
         {{THREE_DEFENCE_CELL, 1}, {THREE_DEFENCE_CELL, 5}, {THREE_DEFENCE_CELL, 7}, {THREE_DEFENCE_CELL, 11}}},
        // The narrow three at 1 wins over the closed three at 0 (live threes first).
        {"X.XX.X.", "0", {OPEN_THREE_NARROW},
         {{THREE_DEFENCE_CELL, 1}, {THREE_DEFENCE_CELL, 4}, {THREE_DEFENCE_CELL, 6}}},
        // Under exact five it cannot grow towards the stone at 0 without a six.
        {"X.XX.X.", "14", {CLOSED_THREE}, {{FOUR_CELL, 4}, {FOUR_CELL, 6}}},
        {"....XX...", "014", {OPEN_TWO_WIDE}, {{THREE_CELL, 2}, {THREE_CELL, 3}, {THREE_CELL, 6}, {THREE_CELL, 7}}},
        {"X.X.X.X.X.X.X.X.X.X.", "014", {CLOSED_THREE, CLOSED_THREE, CLOSED_THREE},
         {{FOUR_CELL, 1}, {FOUR_CELL, 3}, {FOUR_CELL, 7}, {FOUR_CELL, 9}, {FOUR_CELL, 13}, {FOUR_CELL, 15}}},
        {"XX...XX...XX...XX...", "014", {OPEN_TWO_WIDE, OPEN_TWO_WIDE, OPEN_TWO_WIDE, CLOSED_TWO},
         {{THREE_CELL, 3}, {THREE_CELL, 4}, {THREE_CELL, 7}, {THREE_CELL, 8}, {THREE_CELL, 8}, {THREE_CELL, 9},
          {THREE_CELL, 12}, {THREE_CELL, 13}, {THREE_CELL, 13}, {THREE_CELL, 14}, {THREE_CELL, 17},
          {THREE_CELL, 18}}},
        // The stone at 4 left unclaimed by the six-aware four still counts.
        {"....X.XXXX.", "0", {OPEN_FOUR, OPEN_ONE_NARROW}, {}},
        {"....X.XXXX.", "14", {FOUR, OPEN_ONE_NARROW}, {{FIVE_CELL, 10}}},
        {"....XX.XXX..", "0", {FOUR}, {{FIVE_CELL, 6}}},
        {"....XX.XXX..", "14", {CLOSED_THREE, OPEN_TWO_NARROW},
         {{FOUR_CELL, 10}, {FOUR_CELL, 11}, {THREE_CELL, 2}, {THREE_CELL, 3}}},
        // Every one of the 13 key slots in use.
        {"XXX..XX...XX...XX...", "014", {CLOSED_THREE, OPEN_TWO_WIDE, OPEN_TWO_WIDE, OPEN_TWO_WIDE},
         {{FOUR_CELL, 3}, {FOUR_CELL, 4}, {THREE_CELL, 8}, {THREE_CELL, 9}, {THREE_CELL, 12}, {THREE_CELL, 13},
          {THREE_CELL, 13}, {THREE_CELL, 14}, {THREE_CELL, 17}, {THREE_CELL, 18}, {THREE_CELL, 4}, {THREE_CELL, 7},
          {THREE_CELL, 8}}},
        {"....X....", "014", {OPEN_ONE_WIDE}, {}},
        {"X....", "014", {CLOSED_ONE}, {}},
        {".....", "014", {}, {}},
    };
    return cases;
}

LineEntry entryOf(const Case& c) {
    LineEntry e = emptyEntry();
    for (size_t i = 0; i < c.kinds.size(); ++i) e.kinds[i] = c.kinds[i];
    for (size_t i = 0; i < c.keys.size(); ++i) e.keys[i] = c.keys[i];
    return e;
}

TEST(LinePatterns, HandCheckedStretchesUnderEachRule) {
    for (const uint16_t rule : {0, 1, 4}) {
        // As a rule change leaves them: Renju reuses the exact-five tables.
        useLineTables(rule);
        for (const Case& c : handCheckedCases()) {
            if (!std::strchr(c.rules, '0' + rule)) continue;
            const int length = static_cast<int>(std::strlen(c.text));
            const uint32_t code = lineCode(c.text);
            const LineEntry expected = entryOf(c);
            SCOPED_TRACE(std::string(c.text) + " rule " + std::to_string(rule));
            EXPECT_EQ(show(classified(code, length, rule)), show(expected));
            EXPECT_TRUE(sameEntry(line_tables[length][code], expected)) << show(line_tables[length][code]);
            if (rule == 0 && length <= 15) {
                EXPECT_TRUE(sameEntry(freestyle_tables[length][code], expected)) << show(freestyle_tables[length][code]);
            }
            ReferenceEntry ref;
            referenceClassify(ref, code, length, rule);
            EXPECT_EQ(show(entryFromReference(ref)), show(expected)) << "reference classifier";
        }
    }
}

// ---------------------------------------------------------------------------
// The shape of every entry: kinds and key pairs end at their first 0xFFFF
// with only 0xFFFF after it, key cells are empty cells inside the stretch,
// and each pattern recorded as many key cells as its kind gives (unless the
// 13 key slots ran out).

struct ShapeCheck {
    const char* table_name;
    bool exact;
    long bad = 0;

    void fail(uint32_t code, int length, const LineEntry& e, const char* why) {
        if (++bad <= 5)
            ADD_FAILURE() << table_name << " " << patternText(code, length) << ": " << why << "\n  "
                          << show(e);
    }

    void check(const LineEntry& e, uint32_t code, int length) {
        int count[13] = {};
        int nk = 0;
        while (nk < MAX_ENTRY_KINDS && e.kinds[nk] != NONE16) {
            if (e.kinds[nk] >= 13) return fail(code, length, e, "kind out of range");
            ++count[e.kinds[nk++]];
        }
        for (int i = nk; i < MAX_ENTRY_KINDS; ++i)
            if (e.kinds[i] != NONE16) return fail(code, length, e, "kind slot after the end");
        if (count[OVERLINE] && !exact) return fail(code, length, e, "overline under free-style");
        int keys[4] = {};
        int np = 0;
        while (np < MAX_ENTRY_KEYS && e.keys[np].key_kind != NONE16) {
            const KeyPair& p = e.keys[np++];
            if (p.key_kind >= 4) return fail(code, length, e, "key kind out of range");
            if (p.pos >= length) return fail(code, length, e, "key cell outside the stretch");
            if ((code >> p.pos) & 1u) return fail(code, length, e, "key cell holds a stone");
            ++keys[p.key_kind];
        }
        for (int i = np; i < MAX_ENTRY_KEYS; ++i)
            if (e.keys[i].key_kind != NONE16 || e.keys[i].pos != NONE16)
                return fail(code, length, e, "key slot after the end");
        const bool full = np == MAX_ENTRY_KEYS;
        const auto fits = [full](int got, int lo, int hi) { return full ? got <= hi : got >= lo && got <= hi; };
        const int wide_two = count[OPEN_TWO_WIDE], narrow_two = count[OPEN_TWO_NARROW];
        if (!fits(keys[FIVE_CELL], count[FOUR], count[FOUR]) ||
            !fits(keys[THREE_DEFENCE_CELL], 2 * count[OPEN_THREE_WIDE] + 3 * count[OPEN_THREE_NARROW],
                  2 * count[OPEN_THREE_WIDE] + 3 * count[OPEN_THREE_NARROW]) ||
            !fits(keys[FOUR_CELL], 2 * count[CLOSED_THREE], 2 * count[CLOSED_THREE]) ||
            !fits(keys[THREE_CELL], 3 * wide_two + 2 * narrow_two, 4 * wide_two + 2 * narrow_two))
            return fail(code, length, e, "key cells do not fit the kinds");
    }

    void checkAll(LineEntry* const* tables, int max_length) {
        for (int length = 5; length <= max_length; ++length)
            for (uint32_t code = 0; code < (1u << length); ++code) check(tables[length][code], code, length);
    }
};

TEST(LinePatterns, EveryEntryIsWellFormed) {
    useLineTables(0);
    ShapeCheck free_style{"line_tables", false};
    free_style.checkAll(line_tables, 20);
    ShapeCheck freestyle_set{"freestyle_tables", false};
    freestyle_set.checkAll(freestyle_tables, 15);
    useLineTables(1);
    ShapeCheck exact{"line_tables", true};
    exact.checkAll(line_tables, 20);
    EXPECT_EQ(free_style.bad + freestyle_set.bad + exact.bad, 0);
}

// ---------------------------------------------------------------------------
// Entry-by-entry agreement with the reference classifier: every code up to
// 14 cells, and a fixed sample of longer codes.

constexpr int SAMPLES_PER_LENGTH = 30000;

void compareWithReference(Agreement& agreement, LineEntry* const* tables, int max_length) {
    CodeSampler sampler{0x5eed0000u + static_cast<uint64_t>(agreement.rule)};
    for (int length = 5; length <= max_length; ++length) {
        ReferenceEntry ref;
        if (length <= 14) {
            for (uint32_t code = 0; code < (1u << length); ++code) agreement.check(tables[length][code], code, length, ref);
            continue;
        }
        for (int i = 0; i < SAMPLES_PER_LENGTH; ++i) {
            const uint32_t code = sampler.code(length, i);
            agreement.check(tables[length][code], code, length, ref);
        }
    }
}

TEST(LinePatterns, TablesAgreeWithTheReferenceClassifier) {
    for (const uint16_t rule : {0, 1}) {
        useLineTables(rule);
        Agreement lines{"line_tables", rule};
        compareWithReference(lines, line_tables, 20);
        EXPECT_EQ(lines.differing, 0) << "of " << lines.compared;
    }
    // Still free-style with exact-five line tables beside them.
    Agreement freestyle{"freestyle_tables", 0};
    compareWithReference(freestyle, freestyle_tables, 15);
    EXPECT_EQ(freestyle.differing, 0) << "of " << freestyle.compared;
}

// ---------------------------------------------------------------------------
// Rule codes and table sets: only 1 and 4 classify as exact five, a rebuild
// for a shorter board leaves the longer lengths as they were, and
// freestyle_tables stays free-style whatever line_tables holds.

TEST(LinePatterns, RuleCodesAndTableSets) {
    useLineTables(0);
    for (int length = 5; length <= 12; ++length)
        for (uint32_t code = 0; code < (1u << length); ++code) {
            const LineEntry free_style = classified(code, length, 0);
            const LineEntry exact = classified(code, length, 1);
            for (const uint16_t rule : {2, 3, 5, 7})
                ASSERT_TRUE(sameEntry(classified(code, length, rule), free_style)) << "rule " << rule << " code " << code;
            ASSERT_TRUE(sameEntry(classified(code, length, 4), exact)) << "code " << code;
        }

    buildLineTables(4, 15);
    const uint32_t six = lineCode("XXXXXX");
    for (int length = 6; length <= 20; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(line_tables[length][six].kinds[0], length <= 15 ? OVERLINE : FIVE);
        if (length <= 15) {
            EXPECT_EQ(freestyle_tables[length][six].kinds[0], FIVE);
        }
    }
    for (int length = 5; length <= 15; ++length)
        for (uint32_t code = 0; code < (1u << length); ++code) {
            ASSERT_TRUE(sameEntry(line_tables[length][code], classified(code, length, 1)))
                << "length " << length << " code " << code;
            ASSERT_TRUE(sameEntry(freestyle_tables[length][code], classified(code, length, 0)))
                << "length " << length << " code " << code;
        }
    ensureLineTables(0, 20);
    EXPECT_EQ(line_tables[15][six].kinds[0], FIVE);
}

// ---------------------------------------------------------------------------
// Builds on several threads against one thread, and memory that follows the
// board. Every code of every length is classified again here, one after the
// other, and compared byte for byte with what the build wrote.

// Codes of tables[5..max_length] (every stride-th) that differ from a
// one-thread classification under rule; the first few are reported.
long differFromSequential(const char* name, LineEntry* const* tables, int max_length, uint16_t rule,
                          uint32_t stride = 1) {
    long differing = 0;
    for (int length = 5; length <= max_length; ++length) {
        if (!tables[length]) {
            ADD_FAILURE() << name << " length " << length << " not allocated";
            return 1;
        }
        for (uint32_t code = 0; code < (1u << length); code += stride) {
            LineEntry expected;
            classifyLine(expected, code, length, rule);
            if (sameEntry(tables[length][code], expected)) continue;
            if (++differing <= 3)
                ADD_FAILURE() << name << " rule " << rule << " " << patternText(code, length) << "\n  built:      "
                              << show(tables[length][code]) << "\n  one thread: " << show(expected);
        }
    }
    return differing;
}

// Under the sanitizers the point is what the threads touch, which the full
// builds show; the comparison then takes every 5th code.
#ifdef MORVANE_SANITIZED
constexpr uint32_t SEQUENTIAL_STRIDE = 5;
#else
constexpr uint32_t SEQUENTIAL_STRIDE = 1;
#endif

TEST(LinePatterns, ThreadedBuildEqualsOneThreadOverEveryCode) {
    // The threads take chunks of codes in whatever order they get to them;
    // 3 and 8 threads interleave them differently.
    struct Build {
        uint16_t rule;
        int threads;
    };
    for (const Build b : {Build{0, 8}, Build{1, 3}}) {
        SCOPED_TRACE("rule " + std::to_string(b.rule) + ", " + std::to_string(b.threads) + " threads");
        setBurstThreads(b.threads);
        buildFreestyleTables();
        buildLineTables(b.rule, 20);
        EXPECT_EQ(differFromSequential("line_tables", line_tables, 20, b.rule, SEQUENTIAL_STRIDE), 0);
        EXPECT_EQ(differFromSequential("freestyle_tables", freestyle_tables, 15, 0, SEQUENTIAL_STRIDE), 0);
    }
    setBurstThreads(0);
}

// A rule change reclassifies only the codes where an exact-five pattern can
// match: every other code must classify the same under both rule classes,
// and the tables after changes each way must equal fresh builds.
TEST(LinePatterns, RuleChangeReclassifiesOnlyWhatCanDiffer) {
    buildWindowTables();  // classifyLine reads them; the test may run alone
    long alike = 0, wrongly_alike = 0;
    for (int length = 5; length <= 14; ++length)
        for (uint32_t code = 0; code < (1u << length); ++code) {
            if (!classifiedAlikeUnderEveryRule(code, length)) continue;
            ++alike;
            LineEntry free_style, exact;
            classifyLine(free_style, code, length, 0);
            classifyLine(exact, code, length, 1);
            if (std::memcmp(&free_style, &exact, sizeof free_style) != 0) ++wrongly_alike;
        }
    EXPECT_GT(alike, 0);
    EXPECT_EQ(wrongly_alike, 0);
    ensureLineTables(0, 20);
    for (uint16_t rule : {1, 0}) {  // a change each way
        SCOPED_TRACE("rule " + std::to_string(rule));
        ensureLineTables(rule, 20);
        EXPECT_EQ(differFromSequential("line_tables", line_tables, 20, rule, SEQUENTIAL_STRIDE), 0);
    }
}

// Which codes differ between the rule classes is found by the build itself:
// by the exact scan, or by the free-style scan asking at each exact-five
// pass whether it would match there. A rule change writes those codes alone,
// so after a build of either class it must leave the tables as a fresh
// build of the other would.
TEST(LinePatterns, RuleChangeAfterABuildOfEitherClassEqualsAFreshBuild) {
    for (const uint16_t built : {1, 0}) {
        const uint16_t changed = built == 1 ? 0 : 1;
        SCOPED_TRACE("built under rule " + std::to_string(built) + ", changed to " + std::to_string(changed));
        buildLineTables(built, 20);
        ensureLineTables(changed, 20);
        EXPECT_EQ(differFromSequential("line_tables", line_tables, 20, changed, SEQUENTIAL_STRIDE), 0);
    }
}

TEST(LinePatterns, TableMemoryFollowsTheBoard) {
    constexpr size_t SHORT_SET = ((size_t{1} << 16) - 32) * sizeof(LineEntry);  // lengths 5..15
    constexpr size_t LONG_SET = ((size_t{1} << 21) - (size_t{1} << 16)) * sizeof(LineEntry);  // 16..20
    struct Step {
        uint16_t rule;
        int board;
        size_t bytes;
    };
    // 15 -> 20 -> 15 and a rule change each way: what is held must always be
    // what the rule and the board ask for, never what an earlier board left.
    // A length left over or never built differs almost everywhere, so every
    // 13th code of 20 x 20 tells; every code is the business of the tests
    // above. On 15 x 15 every code is compared: the first step, the first
    // START of a process, builds both sets in one pass that writes each entry
    // twice, and the later ones copy between the sets.
    constexpr uint32_t STRIDE = 13;
    // Returning to a board under the rule its tables last held must build
    // them again all the same: their memory went back to the system.
    const Step steps[] = {{0, 15, 2 * SHORT_SET}, {0, 20, SHORT_SET + LONG_SET}, {1, 20, SHORT_SET + LONG_SET},
                          {1, 15, 2 * SHORT_SET},  {1, 20, SHORT_SET + LONG_SET}, {4, 15, 2 * SHORT_SET},
                          {0, 20, SHORT_SET + LONG_SET}, {0, 15, 2 * SHORT_SET}, {4, 15, 2 * SHORT_SET},
                          {0, 15, 2 * SHORT_SET}};
    for (const Step& s : steps) {
        SCOPED_TRACE("rule " + std::to_string(s.rule) + " on " + std::to_string(s.board));
        prepareLineTables(s.rule, s.board);
        EXPECT_EQ(lineTableBytes(), s.bytes);
        for (int length = 16; length <= 20; ++length) EXPECT_EQ(line_tables[length] != nullptr, s.board == 20);
        for (int length = 5; length <= 15; ++length) EXPECT_EQ(freestyle_tables[length] != nullptr, s.board == 15);
        const uint16_t exact_or_not = isExactRule(s.rule) ? 1 : 0;
        const uint32_t stride = s.board == 15 ? SEQUENTIAL_STRIDE : STRIDE;
        EXPECT_EQ(differFromSequential("line_tables", line_tables, s.board, exact_or_not, stride), 0);
        if (s.board == 15) {
            EXPECT_EQ(differFromSequential("freestyle_tables", freestyle_tables, 15, 0, stride), 0);
        }
    }
    // A harness that keeps what it built holds both boards' tables.
    keepBuiltTables(true);
    prepareLineTables(0, 20);
    prepareLineTables(1, 15);
    EXPECT_EQ(lineTableBytes(), 2 * SHORT_SET + LONG_SET);
    EXPECT_EQ(differFromSequential("line_tables", line_tables, 15, 1, STRIDE), 0);
    EXPECT_EQ(differFromSequential("freestyle_tables", freestyle_tables, 15, 0, STRIDE), 0);
    keepBuiltTables(false);
    prepareLineTables(0, 15);
    EXPECT_EQ(lineTableBytes(), 2 * SHORT_SET);
}

// ---------------------------------------------------------------------------
// Caro against the rule itself. What the rule says of a stretch is worked out
// by brute force from the win test (rowWins of the test support), for every
// code of every length and end kind:
// - a five: a winning row stands;
// - the winning cells: where a stone wins (a four has one at least);
// - straight: a four that no single stone of the opponent stops (the stone
//   splits the stretch in two pieces, each ending at it);
// - a live three: a cell where a stone makes a straight four;
// - dead: nothing ever played in the stretch can win.
// The tables are read as the searches read them: a five; a four; an open four
// or two fours, which cannot be stopped; a live three (where there is no
// four); five cells, the cells where a stone wins. The free-style and
// exact-five tables are not right on every code by these readings (the
// reference classifier above is what checks them); what is asked of the caro
// tables is that each reading is right under caro wherever the base rule's
// tables (0 for 8, 1 for 9) are right under the base rule, and that a dead
// stretch holds nothing.

struct LineFacts {
    bool five = false;
    uint32_t wins = 0;  // cells where a stone wins
    bool dead = false;  // no stone or stones played here can ever win
};

// The facts of every code of one length and end kind under rule (the ends
// count only where the rule counts blocked ends).
std::vector<LineFacts> lineFacts(int rule, int length, unsigned ends) {
    const bool stone_below = ends & STONE_BELOW, stone_above = ends & STONE_ABOVE;
    const uint32_t codes = 1u << length;
    std::vector<LineFacts> facts(codes);
    // A row from position lo to hi, bounded by empty cells or the stretch's ends.
    const auto wins = [&](int lo, int hi) {
        const int blocked = int{lo == 0 && stone_below} + int{hi == length - 1 && stone_above};
        return rowWins(rule, hi - lo + 1, blocked);
    };
    for (uint32_t code = 0; code < codes; ++code) {
        LineFacts& f = facts[code];
        for (int i = 0; i < length;) {
            if (!(code >> i & 1)) {
                const int below = i == 0 ? 0 : std::countl_one(code << (32 - i));
                const int above = std::countr_one(code >> (i + 1));
                if (wins(i - below, i + above)) f.wins |= 1u << i;
                ++i;
                continue;
            }
            const int run = std::countr_one(code >> i);
            f.five = f.five || wins(i, i + run - 1);
            i += run;
        }
    }
    // Stones are only ever added: a code is dead when it has no five and
    // every code one stone up is dead.
    for (uint32_t code = codes; code-- > 0;) {
        LineFacts& f = facts[code];
        f.dead = !f.five;
        for (int i = 0; i < length && f.dead; ++i)
            if (!(code >> i & 1)) f.dead = facts[code | 1u << i].dead;
    }
    return facts;
}

// The facts of every length up to max_length and every end kind under one
// rule, and what one stone of the opponent can stop.
struct RuleFacts {
    int rule;
    int max_length;
    std::vector<LineFacts> of[21][STRETCH_END_KINDS];

    RuleFacts(int r, int m) : rule(r), max_length(m) {
        for (int length = 5; length <= max_length; ++length)
            for (unsigned ends = 0; ends < STRETCH_END_KINDS; ++ends) of[length][ends] = lineFacts(rule, length, ends);
    }
    const LineFacts& at(uint32_t code, int length, unsigned ends) const { return of[length][ends][code]; }
    uint32_t wins(uint32_t code, int length, unsigned ends) const {
        return length < 5 ? 0u : of[length][ends][code].wins;
    }
    // Whether the opponent's stone on the empty cell d leaves no winning cell.
    bool stops(uint32_t code, int length, unsigned ends, int d) const {
        return wins(code & ((1u << d) - 1), d, (ends & STONE_BELOW) | STONE_ABOVE) == 0 &&
               wins(code >> (d + 1), length - 1 - d, STONE_BELOW | (ends & STONE_ABOVE)) == 0;
    }
    bool straight(uint32_t code, int length, unsigned ends) const {
        if (wins(code, length, ends) == 0) return false;
        for (int d = 0; d < length; ++d)
            if (!(code >> d & 1) && stops(code, length, ends, d)) return false;
        return true;
    }
    bool liveThree(uint32_t code, int length, unsigned ends) const {
        for (int p = 0; p < length; ++p)
            if (!(code >> p & 1) && straight(code | 1u << p, length, ends)) return true;
        return false;
    }
    // The empty cells where the opponent's stone leaves no live three.
    uint32_t threeStops(uint32_t code, int length, unsigned ends) const {
        uint32_t cells = 0;
        for (int d = 0; d < length; ++d)
            if (!(code >> d & 1) && !liveThree(code & ((1u << d) - 1), d, (ends & STONE_BELOW) | STONE_ABOVE) &&
                !liveThree(code >> (d + 1), length - 1 - d, STONE_BELOW | (ends & STONE_ABOVE)))
                cells |= 1u << d;
        return cells;
    }
};

// The readings of an entry that the facts can judge: one bit each, set when
// the reading is right.
enum Reading { FIVE_READ, FOUR_READ, UNSTOPPABLE_READ, FIVE_CELLS_READ, THREE_READ, DEFENCE_READ, READINGS };
const char* const kReadingNames[READINGS] = {"five", "four", "cannot be stopped", "five cells", "live three",
                                             "defence cells"};

// The defence cells are judged on stretches of up to this many cells (the
// brute force grows with the fourth power of the length).
constexpr int DEFENCE_LENGTH = 11;

unsigned rightReadings(const LineEntry& e, const RuleFacts& rf, uint32_t code, int length, unsigned ends) {
    const LineFacts& f = rf.at(code, length, ends);
    int count[13] = {};
    for (int k = 0; k < MAX_ENTRY_KINDS && e.kinds[k] != NONE16; ++k) ++count[e.kinds[k]];
    unsigned right = unsigned{(count[FIVE] > 0) == f.five} << FIVE_READ;
    if (f.five) return right | ((1u << READINGS) - 1);  // the rest is moot
    const bool four = count[FOUR] + count[OPEN_FOUR] > 0;
    right |= unsigned{four == (f.wins != 0)} << FOUR_READ;
    right |= unsigned{(count[OPEN_FOUR] > 0 || count[FOUR] >= 2) == rf.straight(code, length, ends)} << UNSTOPPABLE_READ;
    // A five cell is where the opponent blocks: a cell where a stone wins,
    // or one where the opponent's stone leaves no winning cell.
    bool cells = true;
    for (int k = 0; k < MAX_ENTRY_KEYS && e.keys[k].key_kind != NONE16; ++k)
        if (e.keys[k].key_kind == FIVE_CELL) {
            const int d = e.keys[k].pos;
            cells = cells && ((f.wins >> d & 1) || rf.stops(code, length, ends, d));
        }
    right |= unsigned{cells} << FIVE_CELLS_READ;
    const bool three = count[OPEN_THREE_WIDE] + count[OPEN_THREE_NARROW] > 0;
    const bool no_four = !four && f.wins == 0;
    right |= unsigned{!no_four || three == rf.liveThree(code, length, ends)} << THREE_READ;
    // One live three and nothing stronger: its defence cells are where a
    // stone of the opponent leaves no live three.
    bool defences = true;
    if (no_four && count[OPEN_THREE_WIDE] + count[OPEN_THREE_NARROW] == 1 && length <= DEFENCE_LENGTH) {
        uint32_t keys = 0;
        for (int k = 0; k < MAX_ENTRY_KEYS && e.keys[k].key_kind != NONE16; ++k)
            if (e.keys[k].key_kind == THREE_DEFENCE_CELL) keys |= 1u << e.keys[k].pos;
        defences = keys == rf.threeStops(code, length, ends);
    }
    right |= unsigned{defences} << DEFENCE_READ;
    return right;
}

const char* const kEndNames[STRETCH_END_KINDS] = {"edge|edge", "stone|edge", "edge|stone", "stone|stone"};

TEST(LinePatterns, CaroTablesAreAsRightAsTheBaseRulesOnEveryCodeAndEndKind) {
    constexpr int CORRECTED = 15;  // the longest stretch the caro tables hold
    for (const uint16_t rule : {8, 9}) {
        const uint16_t base = rule == 8 ? 0 : 1;
        useLineTables(rule);
        const RuleFacts caro(rule, CORRECTED), plain(base, CORRECTED);
        long wrong = 0, dead = 0;
        for (int length = 5; length <= CORRECTED; ++length)
            for (uint32_t code = 0; code < (1u << length); ++code) {
                LineEntry base_entry;
                classifyLine(base_entry, code, length, base);
                const unsigned base_right = rightReadings(base_entry, plain, code, length, EDGE_ENDS);
                for (unsigned ends = 0; ends < STRETCH_END_KINDS; ++ends) {
                    const LineEntry& e = stretch_tables[ends][length][code];
                    const std::string where = "rule " + std::to_string(rule) + " " + kEndNames[ends] + " " +
                                              patternText(code, length);
                    if (caro.at(code, length, ends).dead && !plain.at(code, length, EDGE_ENDS).dead) {
                        ++dead;
                        EXPECT_TRUE(sameEntry(e, emptyEntry())) << where << ": nothing can ever win here\n  " << show(e);
                        continue;
                    }
                    const unsigned lost = base_right & ~rightReadings(e, caro, code, length, ends);
                    for (int r = 0; r < READINGS; ++r)
                        if ((lost >> r & 1) && ++wrong <= 8)
                            ADD_FAILURE() << where << ": wrong about \"" << kReadingNames[r] << "\"\n  caro: " << show(e)
                                          << "\n  rule " << base << ": " << show(base_entry);
                }
            }
        EXPECT_EQ(wrong, 0) << "rule " << rule;
        // Dead under caro alone: the 32 codes of a five-cell stretch between
        // two stones.
        EXPECT_EQ(dead, 32) << "rule " << rule;
    }
}

// Stretches of 16 cells and more (20 x 20 only) read the base rule's tables,
// which classify as free-style or exact five, unless a stone stands near a
// stone end (the bookkeeping classifies those itself: see
// CaroEndsMatterOnlyNearAStoneEnd).
TEST(LinePatterns, LongCaroStretchesReadTheBaseTables) {
    for (const uint16_t rule : {8, 9}) {
        useLineTables(rule);
        for (int length = 16; length <= 20; ++length)
            for (unsigned ends = 0; ends < STRETCH_END_KINDS; ++ends)
                EXPECT_EQ(stretch_tables[ends][length], line_tables[length]) << "length " << length;
        EXPECT_EQ(differFromSequential("line_tables", line_tables, 20, rule == 8 ? 0 : 1, 13), 0);
    }
}

// Figures (run on demand): how often each reading of the tables is wrong,
// under the base rules and under caro, over every code (without a five) of
// every length and end kind.
void reportReadings(uint16_t rule, int max_length) {
    const RuleFacts facts(rule, max_length);
    long codes = 0, wrong[READINGS] = {};
    for (int length = 5; length <= max_length; ++length)
        for (unsigned ends = 0; ends < STRETCH_END_KINDS; ++ends)
            for (uint32_t code = 0; code < (1u << length); ++code) {
                if (facts.at(code, length, ends).five) continue;
                ++codes;
                const unsigned right = rightReadings(stretch_tables[ends][length][code], facts, code, length, ends);
                for (int r = 0; r < READINGS; ++r) wrong[r] += !(right >> r & 1);
            }
    std::printf("rule %d, lengths 5..%d, 4 end kinds, %ld codes without a five; wrong readings:", rule, max_length,
                codes);
    for (int r = FOUR_READ; r < READINGS; ++r) std::printf(" %s %ld,", kReadingNames[r], wrong[r]);
    std::printf("\n");
}

TEST(LinePatterns, DISABLED_ReadingsUnderEachRule) {
    for (const uint16_t rule : {0, 1, 8, 9}) {
        useLineTables(rule);
        reportReadings(rule, 15);
        if (rule >= 8) reportReadings(rule, 20);
    }
}

// ---------------------------------------------------------------------------
// Figures over every code of every length (run on demand with
// --gtest_also_run_disabled_tests): the full agreement with the reference,
// the most kinds and key pairs any entry needs, and how many codes have key
// pairs beyond the 13 an entry holds.

void reportFigures(int rule, LineEntry* const* tables, int max_length) {
    Agreement agreement{tables == freestyle_tables ? "freestyle_tables" : "line_tables", rule};
    int most_kinds = 0, most_keys = 0;
    long at_cap = 0, over_cap = 0;
    std::string most_kinds_example, at_cap_example, over_cap_example, keys_by_length;
    for (int length = 5; length <= max_length; ++length) {
        int length_most_keys = 0;
        for (uint32_t code = 0; code < (1u << length); ++code) {
            ReferenceEntry ref;
            agreement.check(tables[length][code], code, length, ref);
            if (ref.kind_count > most_kinds) {
                most_kinds = ref.kind_count;
                most_kinds_example = patternText(code, length);
            }
            length_most_keys = std::max(length_most_keys, ref.key_count);
            if (ref.key_count == MAX_ENTRY_KEYS && ++at_cap == 1) at_cap_example = patternText(code, length);
            if (ref.key_count > MAX_ENTRY_KEYS && ++over_cap == 1) over_cap_example = patternText(code, length);
        }
        keys_by_length += ' ';
        keys_by_length += std::to_string(length_most_keys);
        most_keys = std::max(most_keys, length_most_keys);
    }
    std::printf("%s, rule %d, lengths 5..%d: %ld codes, %ld differ from the reference\n"
                "  most kinds %d (first: %s)\n  most key pairs %d; by length:%s\n"
                "  codes with exactly 13 pairs: %ld (first: %s); with more: %ld %s\n",
                agreement.table_name, rule, max_length, agreement.compared, agreement.differing, most_kinds,
                most_kinds_example.c_str(), most_keys, keys_by_length.c_str(), at_cap, at_cap_example.c_str(),
                over_cap, over_cap_example.c_str());
    EXPECT_EQ(agreement.differing, 0);
    EXPECT_LE(most_kinds, MAX_ENTRY_KINDS);
}

TEST(LinePatterns, DISABLED_FiguresOverEveryCode) {
    useLineTables(0);
    reportFigures(0, line_tables, 20);
    reportFigures(0, freestyle_tables, 15);
    useLineTables(1);
    reportFigures(1, line_tables, 20);
}

}  // namespace

// Where the ends of a stretch change its caro classification: only where a
// stone of the stretch stands within three cells of an end that is the
// other colour's stone (the rows of five that touch that stone). So the
// base tables that stretches of 16 cells and more read are right under caro
// except where a stone stands that close to such an end.
TEST(LinePatterns, CaroEndsMatterOnlyNearAStoneEnd) {
    for (const uint16_t rule : {8, 9}) {
        useLineTables(rule);
        long near = 0;
        for (int length = 6; length <= 15; ++length)
            for (unsigned ends = STONE_BELOW; ends < STRETCH_END_KINDS; ++ends)
                for (uint32_t code = 1; code < (1u << length); ++code) {
                    LineEntry by_ends, by_edges;
                    classifyLine(by_ends, code, length, rule, ends);
                    classifyLine(by_edges, code, length, rule, EDGE_ENDS);
                    if (sameEntry(by_ends, by_edges)) continue;
                    const bool below = (ends & STONE_BELOW) && std::countr_zero(code) < 3;
                    const bool above = (ends & STONE_ABOVE) && std::countl_zero(code << (32 - length)) < 3;
                    EXPECT_TRUE(below || above) << "rule " << rule << " " << kEndNames[ends] << " "
                                                << patternText(code, length);
                    ++near;
                }
        EXPECT_GT(near, 0) << "rule " << rule;
    }
}

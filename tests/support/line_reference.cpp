// A reference line classifier and a board-line walker for the tests.
//
// The classifier reads like the rules it follows: 23 passes in a fixed order,
// each a list of templates written as text, sliding over the stretch from
// position 0 upwards. In a template, 'X' is a stone the match claims, 'x' a
// stone it must see but leaves unclaimed (it only shows that a further stone
// would make six), '.' an empty cell and '*' an empty key cell, recorded in
// the order written. A window matches when it holds exactly the template's
// stones and none of its stones is claimed yet; later windows of the same
// pass see what earlier matches claimed.
#include "tests/support/line_reference.h"

#include <vector>

#include "patterns/line_patterns.h"

BoardLine walkBoardLine(int size, int cell, int d) {
    static const int dx[4] = {1, 0, 1, -1};
    static const int dy[4] = {0, 1, 1, 1};
    const auto on = [size](int x, int y) { return x >= 0 && x < size && y >= 0 && y < size; };
    const int x = cell % size, y = cell / size;
    int back = 0, ahead = 0;
    while (on(x - (back + 1) * dx[d], y - (back + 1) * dy[d])) ++back;
    while (on(x + (ahead + 1) * dx[d], y + (ahead + 1) * dy[d])) ++ahead;
    const int first = (x - back * dx[d]) + (y - back * dy[d]) * size;
    const int last = (x + ahead * dx[d]) + (y + ahead * dy[d]) * size;
    return {first, last, back + ahead + 1, back};
}

uint32_t lineCode(const std::string& text) {
    uint32_t code = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == 'X') code |= 1u << i;
    return code;
}

namespace {

constexpr uint16_t NO_KEY_KIND = 0xFFFF;
constexpr uint16_t NO_PATTERN = 0xFFFF;

struct RefPass {
    bool exact_only;
    uint16_t kind;      // every template of a pass has the same kind
    uint16_t key_kind;  // of the '*' cells
    int kind_times;     // how often a match records its kind
    std::vector<const char*> templates;
};

const std::vector<RefPass>& referencePasses() {
    static const std::vector<RefPass> passes = {
        {true, OVERLINE, NO_KEY_KIND, 1, {"XXXXXX"}},
        {false, FIVE, NO_KEY_KIND, 1, {"XXXXX"}},
        {true, CLOSED_THREE, FOUR_CELL, 1, {"xx.XXX**", "**XXX.xx"}},
        {true, FOUR, FIVE_CELL, 1, {"x.XXXX*", "*XXXX.x"}},
        {true, NO_PATTERN, NO_KEY_KIND, 0, {"XXXX.X", "XXX.XX", "XX.XXX", "X.XXXX"}},
        {false, OPEN_FOUR, NO_KEY_KIND, 1, {".XXXX."}},
        {false, FOUR, FIVE_CELL, 2, {"XXX*X*XXX"}},
        {false, FOUR, FIVE_CELL, 2, {"XX*XX*XX"}},
        {false, FOUR, FIVE_CELL, 2, {"X*XXX*X"}},
        {false, FOUR, FIVE_CELL, 1, {"XXXX*", "XXX*X", "XX*XX", "X*XXX", "*XXXX"}},
        {true, CLOSED_THREE, FOUR_CELL, 1, {"x.XX*X*", "x.X*XX*", "*XX*X.x", "*X*XX.x"}},
        {false, OPEN_THREE_WIDE, THREE_DEFENCE_CELL, 1, {".*XXX*."}},
        {false, OPEN_THREE_NARROW, THREE_DEFENCE_CELL, 1, {"*XXX**", "*XX*X*", "*X*XX*", "**XXX*"}},
        {false, CLOSED_THREE, FOUR_CELL, 1,
         {"XXX**", "XX*X*", "X*XX*", "*XXX*", "XX**X", "X*X*X", "*XX*X", "X**XX", "*X*XX", "**XXX"}},
        {false, OPEN_TWO_WIDE, THREE_CELL, 1, {".**XX**."}},
        {false, OPEN_TWO_WIDE, THREE_CELL, 1, {".*XX**.", ".*X*X*.", ".**XX*."}},
        {false, OPEN_TWO_NARROW, THREE_CELL, 1, {".XX**.", ".X*X*.", ".*XX*.", ".X**X.", ".*X*X.", ".**XX."}},
        {false, CLOSED_TWO, NO_KEY_KIND, 1,
         {"XX...", "X.X..", ".XX..", "X..X.", ".X.X.", "..XX.", "X...X", ".X..X", "..X.X", "...XX"}},
        {false, OPEN_ONE_WIDE, NO_KEY_KIND, 1, {"....X...."}},
        {false, OPEN_ONE_WIDE, NO_KEY_KIND, 1, {"...X....", "....X..."}},
        {false, OPEN_ONE_WIDE, NO_KEY_KIND, 1, {"..X....", "...X...", "....X.."}},
        {false, OPEN_ONE_NARROW, NO_KEY_KIND, 1, {".X....", "..X...", "...X..", "....X."}},
        {false, CLOSED_ONE, NO_KEY_KIND, 1, {"X....", ".X...", "..X..", "...X.", "....X"}},
    };
    return passes;
}

// A template as bit masks over its window, read once from its text.
struct ParsedTemplate {
    int width = 0;
    uint32_t stones = 0;  // 'X' and 'x'
    uint32_t claims = 0;  // 'X'
    int key_count = 0;
    int keys[4] = {};  // window positions of the '*' cells, in order
};

ParsedTemplate parse(const char* text) {
    ParsedTemplate t;
    for (; text[t.width]; ++t.width) {
        const char c = text[t.width];
        if (c == 'X' || c == 'x') t.stones |= 1u << t.width;
        if (c == 'X') t.claims |= 1u << t.width;
        if (c == '*') t.keys[t.key_count++] = t.width;
    }
    return t;
}

struct ParsedPass {
    const RefPass* pass;
    std::vector<ParsedTemplate> templates;
};

const std::vector<ParsedPass>& parsedPasses() {
    static const std::vector<ParsedPass> parsed = [] {
        std::vector<ParsedPass> all;
        for (const RefPass& pass : referencePasses()) {
            ParsedPass p{&pass, {}};
            for (const char* text : pass.templates) p.templates.push_back(parse(text));
            all.push_back(p);
        }
        return all;
    }();
    return parsed;
}

}  // namespace

void referenceClassify(ReferenceEntry& entry, uint32_t code, int length, int rule) {
    const bool exact = rule == 1 || rule == 4;
    entry.kind_count = 0;
    entry.key_count = 0;
    uint32_t claimed = 0;
    for (const ParsedPass& parsed : parsedPasses()) {
        const RefPass& pass = *parsed.pass;
        if (pass.exact_only && !exact) continue;
        const int width = parsed.templates[0].width;
        const uint32_t window = (1u << width) - 1;
        for (int u = 0; u + width <= length; ++u)
            for (const ParsedTemplate& t : parsed.templates) {
                // Exactly the template's stones, none of them claimed yet.
                if (((code >> u) & window) != t.stones || ((claimed >> u) & t.stones)) continue;
                for (int i = 0; i < t.key_count; ++i)
                    entry.keys[entry.key_count++] = {pass.key_kind, static_cast<uint16_t>(u + t.keys[i])};
                for (int i = 0; i < pass.kind_times; ++i) entry.kinds[entry.kind_count++] = pass.kind;
                claimed |= t.claims << u;
                break;
            }
    }
}

// commandSwap2Board: parsing the block and writing the answer.
#include "protocol/swap2_command.h"

#include "patterns/move_making.h"
#include "protocol/command_line.h"
#include "protocol/input_queue.h"
#include "search/search_settings.h"
#include "search/swap2.h"

namespace {

constexpr int MAX_OPENING_STONES = 5;

// The stones of the block, checked: each line exactly two coordinates of
// the board, no cell twice, and 0, 3 or 5 of them; fault is the reply to a
// block refused.
struct OpeningBlock {
    Cell cells[MAX_OPENING_STONES];
    int count = 0;
    const char* fault = nullptr;
};

// One or two digits at text, and where they end; -1 for anything else.
int coordinate(const char*& text) {
    int n = 0, value = 0;
    for (; n < 3 && *text >= '0' && *text <= '9'; ++n, ++text) value = value * 10 + (*text - '0');
    return n == 1 || n == 2 ? value : -1;
}

// A stone line is "x,y" (or "x y"), one or two digits each, nothing more.
void addStone(const Position& pos, OpeningBlock& block, const char* text) {
    if (block.fault) return;
    const int x = coordinate(text);
    const bool separated = *text == ',' || *text == ' ';
    if (separated) ++text;
    const int y = separated ? coordinate(text) : -1;
    if (*text != '\0' || x < 0 || y < 0 || x >= pos.size || y >= pos.size)
        return void(block.fault = "ERROR bad SWAP2BOARD line: a stone is x,y on the board\n");
    if (block.count == MAX_OPENING_STONES) return void(block.fault = "ERROR bad SWAP2BOARD block: 0, 3 or 5 stones\n");
    const Cell cell = static_cast<Cell>(y * pos.size + x);
    for (int i = 0; i < block.count; ++i)
        if (block.cells[i] == cell) return void(block.fault = "ERROR bad SWAP2BOARD block: a cell given twice\n");
    block.cells[block.count++] = cell;
}

// Under INFO show_detail 1 an analysis GUI sees the value behind the answer
// first, as it sees a decision's iterations.
void writeAnswer(const Position& pos, FILE* out, const Swap2Answer& a) {
    if (limits.show_detail) std::fprintf(out, "MESSAGE swap2 value %d depth %d\n", a.value, a.depth);
    if (a.swap) return void(std::fputs("SWAP\n", out));
    for (int i = 0; i < a.count; ++i)
        std::fprintf(out, "%s%d,%d", i == 0 ? "" : " ", a.cells[i] % pos.size, a.cells[i] / pos.size);
    std::fputc('\n', out);
}

}  // namespace

bool commandSwap2Board(Position& pos, FILE* out, int64_t request_ms) {
    OpeningBlock block;
    const bool started = pos.size == 15 || pos.size == 20;
    InputLine line;
    for (;;) {
        if (!nextLine(line)) return false;
        if (line.too_long) {
            if (!block.fault) block.fault = "ERROR bad SWAP2BOARD line: a stone is x,y on the board\n";
            continue;
        }
        if (endsBlock(line.text, false)) break;
        if (line.text[0] == '\0') continue;  // empty lines are ignored, in blocks too
        addStone(pos, block, line.text);
    }
    if (!started) return std::fputs("ERROR no board yet: START first\n", out), true;
    if (!block.fault && block.count != 0 && block.count != 3 && block.count != MAX_OPENING_STONES)
        block.fault = "ERROR bad SWAP2BOARD block: 0, 3 or 5 stones\n";
    if (block.fault) return std::fputs(block.fault, out), true;

    // The opening is judged on its own: the stones of the game (normally
    // none) are lifted off and put back afterwards, in their order.
    Cell cells[MAX_CELLS];
    Colour colours[MAX_CELLS];
    const int kept = pos.ply;
    int n = 0;
    FOR_EACH_CELL(c, pos.played) {
        cells[n] = c;
        colours[n++] = pos.board[c];
    }
    while (pos.ply > 0) unmakeMove(pos);
    const uint16_t first_colour = pos.first_colour;
    pos.first_colour = 1;
    for (int i = 0; i < block.count; ++i) makeMove(pos, block.cells[i], i % 2 == 0 ? 1 : 2);

    beginThinking();
    const Swap2Answer answer = answerSwap2(pos, request_ms);
    const bool ended = endThinking();

    while (pos.ply > 0) unmakeMove(pos);
    pos.first_colour = first_colour;
    for (int i = 0; i < kept; ++i) makeMove(pos, cells[i], colours[i]);
    if (ended) return false;
    writeAnswer(pos, out, answer);
    return true;
}

// Fits the strong evaluation's weights to the results of played games: a
// logistic regression of each game's result on the evaluation's terms in
// the positions of the game.
//
//   tune_evaluation [--rule R] [--size S] [--lambda L] [--steps N] [--holdout K] [--from T]
//                   [--search D [--siblings K]] RECORD...
//
// A RECORD is the output of match_runner --record (any engines, any limits;
// the summary line gives the board and the rule). Every position after a
// move of a game, past the opening's stones, that the outcome test does not
// decide is a sample: the terms strongFeatures gives for the side to move
// there, with the combination cells found before the move as the search's
// leaves find them, and the game's result for that side (1, 1/2 for a
// draw, 0). Games a failure ended are left out. --rule and --size keep only
// the records of one rule or board (per-rule weights).
//
// The model: the side to move wins with probability 1 / (1 + exp(-w.f / S)).
// S is first fitted to the current table (STRONG_WEIGHTS), so that the new
// weights keep its scale against the search's fixed margins; then w is
// fitted from the current table by full-batch Adam on the mean
// cross-entropy, plus lambda times the squared distance to the current
// table measured in units of S / 10 (--lambda, 0.001): terms that the games
// rarely show stay near where they were. Every K-th game (--holdout, 5) is
// kept out of the fit and its loss printed before and after, so that a fit
// that only learns its own games shows. --from T fits only the terms from
// index T on and keeps the others as the table has them: a new term is
// then weighed against the table the search was measured with. Prints the
// fitted table in the form of search/strong/strong_weights.h.
//
// --search D fits the terms to what the strong search says instead of to
// the games' results: each position's target is the score of a strong
// search of depth D from it (the current table at its leaves), as a
// probability under the scale S; a proven win or loss is 1 or 0. The
// static evaluation is then asked to say what the search below it would.
// --siblings K adds, at every position of a game, the positions after K
// other candidates of the mover, spread over the list, with their searched
// targets: the search's leaves are mostly such positions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "patterns/geometry.h"
#include "patterns/line_patterns.h"
#include "patterns/move_making.h"
#include "position/position.h"
#include "protocol/match_settings.h"
#include "search/hash_table.h"
#include "search/move_generation.h"
#include "search/search_settings.h"
#include "search/strong/strong_evaluation.h"
#include "search/strong/strong_iteration.h"
#include "search/strong/strong_weights.h"
#include "threats/outcome.h"
#include "threats/search_clock.h"

static Position tool_position;
static Position& pos = tool_position;

namespace {

struct Game {
    uint16_t rule, size;
    int opening_stones;
    int winner;  // 1 Black, 2 White, 0 draw
    std::vector<Cell> moves;
};

struct Sample {
    int16_t f[STRONG_FEATURES];
    float result;  // for the side to move
    bool held_out;
    bool played;     // the position of a game, not of a stone the game did not play
    Score searched;  // the search's score for the side to move (--search)
};

// Nodes a --search target may take at most: a position where the search
// explodes keeps the score of its last finished iteration.
constexpr uint64_t SEARCH_NODE_LIMIT = 200000;

// The strong search's score of the position for side, to move there, at
// depth (the root moves as an inner node lists them).
Score searchedScore(Position& p, Colour side, int depth) {
    params.engine_colour = side;
    params.node_move_limit = STRONG_NODE_MOVE_LIMIT;
    generateMoves(p, side);
    Cell root[MAX_CELLS];
    int count = 0;
    FOR_EACH_CELL(m, p.move_list[p.ply]) root[count++] = m;
    if (count == 0) return 0;
    clearHashTable();
    p.nodes = 0;
    p.node_limit = SEARCH_NODE_LIMIT;
    beginStrongThread(p, side, NO_DEADLINE);
    Score last = 0;
    for (int d = strongFirstDepth(depth); d <= depth; ++d) {
        const RootOutcome r = strongIteration(p, root, count, d, last);
        if (p.search_aborted) break;
        last = r.score;
        if (r.move != NONE16) bringToFront(root, count, r.move);
        if (last > WIN_THRESHOLD || last < -WIN_THRESHOLD) break;
    }
    p.node_limit = UINT64_MAX;
    armThreatDeadline(p, NO_DEADLINE);
    return last;
}

// "x,y x,y ..." into cells; false on anything else.
bool parseMoves(const std::string& text, int size, std::vector<Cell>& out) {
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        int x = 0, y = 0;
        if (std::sscanf(token.c_str(), "%d,%d", &x, &y) != 2 || x < 0 || y < 0 || x >= size || y >= size) return false;
        out.push_back(static_cast<Cell>(x + y * size));
    }
    return true;
}

// The games of one match_runner --record output.
bool readRecord(const char* path, std::vector<Game>& games) {
    std::ifstream in(path);
    if (!in) return false;
    std::vector<std::string> lines;
    std::string line;
    int size = 0, rule = -1;
    while (std::getline(in, line)) {
        lines.push_back(line);
        int n = 0;
        std::sscanf(line.c_str(), "summary: %d games, %dx%*d, rule %d", &n, &size, &rule);
    }
    if (size != 15 && size != 20) return false;
    Game g = {};
    bool pending = false;
    for (const std::string& l : lines) {
        if (l.rfind("game ", 0) == 0) {
            const size_t open = l.find('['), close = l.find(']');
            const size_t colon = l.find(": ", close == std::string::npos ? 0 : close);
            pending = false;
            if (open == std::string::npos || close == std::string::npos || colon == std::string::npos) continue;
            const std::string result = l.substr(colon + 2);
            std::vector<Cell> opening;
            if (!parseMoves(l.substr(open + 1, close - open - 1), size, opening)) continue;
            g = {static_cast<uint16_t>(rule), static_cast<uint16_t>(size), static_cast<int>(opening.size()), 0, {}};
            if (result.rfind("draw", 0) == 0) g.winner = 0;
            else if (result.rfind("Black wins (", 0) == 0) g.winner = 1;
            else if (result.rfind("White wins (", 0) == 0) g.winner = 2;
            else continue;  // a failure decided it
            pending = true;
        } else if (pending && l.rfind("  moves:", 0) == 0) {
            pending = false;
            if (parseMoves(l.substr(8), size, g.moves)) games.push_back(g);
        }
    }
    return true;
}

void prepareBoard(uint16_t rule, uint16_t size) {
    static bool geometry_built = false;
    if (!geometry_built) {
        buildCellMaps();
        buildNeighbourTables();
        geometry_built = true;
    }
    ensureFreestyleTables();
    ensureLineTables(rule, size);
    loadDefaultParams();
    resetGame(pos, rule, size);
}

// The sample after side's stone on m (made and taken back here), unless the
// outcome test decides that position.
void addSample(Cell m, Colour side, const ComboCells& combos, float result, bool held_out, bool played,
               int search_depth, std::vector<Sample>& out) {
    const Colour other = opp(side);
    makeMove(pos, m, side);
    uint16_t distance = 0;
    if (checkOutcome(pos, other, distance) == OUTCOME_NONE) {
        Sample s;
        strongFeatures(pos, other, &combos, m, s.f);
        s.result = result;
        s.held_out = held_out;
        s.played = played;
        s.searched = search_depth > 0 ? searchedScore(pos, other, search_depth) : 0;
        out.push_back(s);
    }
    unmakeMove(pos);
}

void gameSamples(const Game& g, bool held_out, int search_depth, int siblings, std::vector<Sample>& out) {
    prepareBoard(g.rule, g.size);
    for (size_t i = 0; i < g.moves.size(); ++i) {
        const Colour side = i % 2 == 0 ? 1 : 2, other = opp(side);
        const Cell m = g.moves[i];
        if (pos.board[m] != 0) return;  // not a game of this board
        if (static_cast<int>(i) + 1 >= g.opening_stones) {
            ComboCells combos;
            findComboCells(pos, side, combos);
            // Stones the game did not play, spread over the candidates: the
            // positions the search's leaves see, most of them after a move
            // no player would choose.
            std::vector<Cell> cells;
            if (siblings > 0) FOR_EACH_CELL(c, pos.candidates) if (c != m) cells.push_back(c);
            const size_t n = std::min(cells.size(), static_cast<size_t>(siblings));
            for (size_t k = 0; k < n; ++k)
                addSample(cells[k * cells.size() / n], side, combos, 0.5f, held_out, false, search_depth, out);
            const float result = g.winner == 0 ? 0.5f : g.winner == other ? 1.0f : 0.0f;
            addSample(m, side, combos, result, held_out, true, search_depth, out);
        }
        makeMove(pos, m, side);
    }
}

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

double dot(const double* w, const int16_t* f) {
    double v = 0;
    for (int i = 0; i < STRONG_FEATURES; ++i) v += w[i] * f[i];
    return v;
}

// Mean cross-entropy of the samples held out (or of those not) under w and scale.
double loss(const std::vector<Sample>& samples, const double* w, double scale, bool held_out) {
    double sum = 0;
    long n = 0;
    for (const Sample& s : samples) {
        if (s.held_out != held_out) continue;
        const double p = std::min(std::max(sigmoid(dot(w, s.f) / scale), 1e-9), 1 - 1e-9);
        sum -= s.result * std::log(p) + (1 - s.result) * std::log(1 - p);
        ++n;
    }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

// The scale under which the weights w fit the fitted samples best (a
// golden-section search over its logarithm).
double fitScale(const std::vector<Sample>& samples, const double* w) {
    double lo = std::log(10.0), hi = std::log(1e6);
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int it = 0; it < 60; ++it) {
        const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (loss(samples, w, std::exp(a), false) < loss(samples, w, std::exp(b), false)) hi = b;
        else lo = a;
    }
    return std::exp((lo + hi) / 2);
}

void fitWeights(const std::vector<Sample>& samples, const double* w0, double scale, double lambda, int steps,
                int from, double* w) {
    double m[STRONG_FEATURES] = {}, v[STRONG_FEATURES] = {};
    const double unit = scale / 10, rate = scale / 200;
    long n = 0;
    for (const Sample& s : samples) n += !s.held_out;
    for (int t = 1; t <= steps; ++t) {
        double grad[STRONG_FEATURES] = {};
        for (const Sample& s : samples) {
            if (s.held_out) continue;
            const double err = sigmoid(dot(w, s.f) / scale) - s.result;
            for (int i = 0; i < STRONG_FEATURES; ++i) grad[i] += err * s.f[i];
        }
        for (int i = from; i < STRONG_FEATURES; ++i) {
            const double d = (w[i] - w0[i]) / unit;
            const double gi = grad[i] / (scale * static_cast<double>(n)) + 2 * lambda * d / unit;
            m[i] = 0.9 * m[i] + 0.1 * gi;
            v[i] = 0.999 * v[i] + 0.001 * gi * gi;
            const double mh = m[i] / (1 - std::pow(0.9, t)), vh = v[i] / (1 - std::pow(0.999, t));
            w[i] -= rate * mh / (std::sqrt(vh) + 1e-12);
        }
    }
}

void printTable(const double* w) {
    const int rows[] = {10, 10, 3, 4};
    int i = 0;
    std::printf("constexpr Score STRONG_WEIGHTS[STRONG_FEATURES] = {\n");
    for (int r : rows) {
        std::printf("   ");
        for (int k = 0; k < r; ++k, ++i) std::printf(" %ld,", std::lround(w[i]));
        std::printf("\n");
    }
    std::printf("};\n");
}

bool numberArg(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    int rule = -1, size = 0, holdout = 5, steps = 2000, from = 0, search_depth = 0, siblings = 0;
    double lambda = 0.001;
    std::vector<Game> games;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        double value = 0;
        const bool has_value = i + 1 < argc && numberArg(argv[i + 1], value);
        if (a == "--rule" && has_value) rule = static_cast<int>(value), ++i;
        else if (a == "--size" && has_value) size = static_cast<int>(value), ++i;
        else if (a == "--lambda" && has_value) lambda = value, ++i;
        else if (a == "--steps" && has_value) steps = static_cast<int>(value), ++i;
        else if (a == "--holdout" && has_value && value >= 2) holdout = static_cast<int>(value), ++i;
        else if (a == "--search" && has_value && value >= 1 && value <= 20) search_depth = static_cast<int>(value), ++i;
        else if (a == "--siblings" && has_value && value >= 0) siblings = static_cast<int>(value), ++i;
        else if (a == "--from" && has_value && value >= 0 && value < static_cast<double>(STRONG_FEATURES)) from = static_cast<int>(value), ++i;
        else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr,
                         "usage: tune_evaluation [--rule R] [--size S] [--lambda L] [--steps N] [--holdout K] [--from T] "
                         "[--search D [--siblings K]] RECORD...\n");
            return 2;
        } else if (!readRecord(argv[i], games)) {
            std::fprintf(stderr, "cannot read a record from %s\n", argv[i]);
            return 2;
        }
    }
    // A small table: each target's search starts from an empty one.
    if (search_depth > 0) resizeHashTable(size_t{4} << 20);
    std::vector<Sample> samples;
    int used = 0;
    for (const Game& g : games) {
        if ((rule >= 0 && g.rule != rule) || (size != 0 && g.size != size)) continue;
        gameSamples(g, used % holdout == holdout - 1, search_depth, search_depth > 0 ? siblings : 0, samples);
        ++used;
    }
    if (samples.empty()) {
        std::fprintf(stderr, "no positions\n");
        return 2;
    }
    double w0[STRONG_FEATURES], w[STRONG_FEATURES];
    for (int i = 0; i < STRONG_FEATURES; ++i) w0[i] = w[i] = STRONG_WEIGHTS[i];
    // The scale from the games' results alone: a stone the game did not
    // play has none.
    std::vector<Sample> played;
    for (const Sample& s : samples)
        if (s.played) played.push_back(s);
    const double scale = fitScale(played, w0);
    std::printf("%d games, %zu positions; scale %.0f\n", used, samples.size(), scale);
    if (search_depth > 0) {
        // The search's scores as the targets, under the scale the results gave.
        for (Sample& s : samples)
            s.result = s.searched > WIN_THRESHOLD    ? 1.0f
                       : s.searched < -WIN_THRESHOLD ? 0.0f
                                                     : static_cast<float>(sigmoid(s.searched / scale));
        std::printf("targets: strong search of depth %d\n", search_depth);
    }
    std::printf("current table: loss %.5f fitted, %.5f held out\n", loss(samples, w0, scale, false),
                loss(samples, w0, scale, true));
    fitWeights(samples, w0, scale, lambda, steps, from, w);
    std::printf("fitted table:  loss %.5f fitted, %.5f held out\n", loss(samples, w, scale, false),
                loss(samples, w, scale, true));
    printTable(w);
    return 0;
}

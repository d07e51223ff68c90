// Sharing the nodes of a VCT among threads.
#include "threats/vct_split.h"

#include <thread>

#include "patterns/move_making.h"
#include "threats/threat_moves.h"
#include "threats/vct.h"

namespace {

// Abandons the moves of sp after the first of them.
void abandonFrom(SplitPoint& sp, int first) {
    for (int k = first; k < sp.count; ++k) sp.abandon[k].store(true);
}

// Searches move k of sp on pos, which stands at sp's node, and records it. A
// result that leaves the node another alpha than the later moves are
// searched from, or ends the node, makes them needless: they are abandoned. A thread publishes its
// move (next) before it reads stop, and the move's flag is read by its
// search after a stop is lowered, so it either skips the move or is stopped.
void searchTrial(Position& pos, SplitPoint& sp, int k) {
    SplitTrial& t = sp.trials[k];
    const std::atomic<bool>* outer = pos.abandon;
    const uint8_t timed_out_before = pos.threat_timed_out;
    const uint64_t nodes_before = pos.nodes;
    pos.abandon = &sp.abandon[k];
    pos.threat_timed_out = 0;
    const Score alpha = k == 0 ? sp.first_alpha : sp.alpha;
    t.score = searchVctSibling(pos, sp.line_ply, sp.depth, sp.attacker, sp.side, sp.moves[k], alpha, sp.beta);
    t.nodes = pos.nodes - nodes_before;
    t.timed_out = pos.threat_timed_out != 0;  // an abandoned search also ends as timed out
    t.complete = !sp.abandon[k].load();
    pos.nodes = nodes_before;
    pos.threat_timed_out = timed_out_before;
    pos.abandon = outer;
    // The score is bounded by alpha and beta: beyond the alpha the later
    // moves have, it is the node's new alpha.
    if (t.complete && !t.timed_out && (t.score >= sp.beta || t.score != sp.alpha)) {
        lowerTo(sp.stop, k);
        abandonFrom(sp, k + 1);
    }
}

bool raised(const std::atomic<bool>* flag) { return flag != nullptr && flag->load(std::memory_order_relaxed); }

// Writes the stones from the stage's root to pos's node into sp.
void writePath(const Position& pos, SplitPoint& sp, int root_ply, int line_ply) {
    sp.path_length = pos.ply - root_ply;
    sp.full_made = line_ply - root_ply;
    Cell c = back(pos.played);
    for (int q = sp.path_length - 1; q >= 0; --q) {
        sp.path[q] = c;
        sp.path_colour[q] = pos.board[c];
        c = pos.played.nodes[c].prev;
    }
}

// Searches a move of the open node n on pos, which stands at the stage's
// root (at == nullptr) or at the node of at, one of pos's thread's own: in
// that case only a node below at's will do. False: none had.
bool helpAt(Position& pos, SplitPoint& n, const SplitPoint* at) {
    if (!n.open.load(std::memory_order_relaxed)) return false;
    n.helpers.fetch_add(1);
    // Inside, the owner neither closes the node nor rewrites it.
    bool helped = false;
    if (n.open.load()) {
        const int from = at != nullptr ? at->path_length : 0;
        bool below = from < n.path_length;
        for (int q = 0; below && q < from; ++q) below = n.path[q] == at->path[q];
        const int k = below ? n.next.fetch_add(1) : n.count;
        if (k < n.count && k <= n.stop.load()) {
            // A thread of the stage's idle ones is busy meanwhile.
            if (at == nullptr) pos.share->idle.fetch_sub(1, std::memory_order_relaxed);
            for (int q = from; q < n.path_length; ++q) {
                if (q < n.full_made)
                    makeMove(pos, n.path[q], n.path_colour[q]);
                else
                    makeThreatMove(pos, n.path[q], n.path_colour[q]);
            }
            searchTrial(pos, n, k);
            pos.share->helped.fetch_add(1, std::memory_order_relaxed);
            for (int q = from; q < n.path_length; ++q) unmakeMove(pos);
            if (at == nullptr) pos.share->idle.fetch_add(1, std::memory_order_relaxed);
            helped = true;
        }
    }
    n.helpers.fetch_sub(1);
    return helped;
}

// Searches a move of some open node on pos as helpAt does; false: none had.
bool helpAtAny(Position& pos, const SplitPoint* at) {
    VctShare& share = *pos.share;
    for (int i = 0; i < share.threads; ++i)
        for (int level = 0; level < SPLIT_LEVELS; ++level)
            if (helpAt(pos, share.points[(pos.share_slot + i) % share.threads][level], at)) return true;
    return false;
}

// The rounds of searchSharedMoves at the open node sp.
Score searchRounds(Position& pos, SplitPoint& sp, const ThreatMoves& moves, int first, int line_ply, int depth,
                   Colour attacker, Colour side, Cell& best_move, Score alpha, Score beta) {
    // What abandons this node's search: raised, it abandons the moves shared.
    const std::atomic<bool>* outer = pos.abandon;
    const bool opened_first = first == 0;
    for (int round = 0; first < moves.count; ++round) {
        const int n = moves.count - first;
        writePath(pos, sp, pos.share->root_ply, line_ply);
        sp.line_ply = line_ply;
        sp.depth = depth;
        sp.attacker = attacker;
        sp.side = side;
        sp.first_alpha = alpha;
        sp.alpha = round == 0 && opened_first && alpha < 0 ? 0 : alpha;
        sp.beta = beta;
        sp.count = n;
        for (int k = 0; k < n; ++k) {
            sp.moves[k] = moves.cells[first + k];
            sp.trials[k].complete = false;
            sp.abandon[k].store(false, std::memory_order_relaxed);
        }
        sp.next.store(0, std::memory_order_relaxed);
        sp.stop.store(n, std::memory_order_relaxed);
        sp.open.store(true);  // publishes all of the above to the helpers
        pos.share->opened.fetch_add(1, std::memory_order_relaxed);
        if (round > 0) pos.share->again.fetch_add(1, std::memory_order_relaxed);

        for (int k; (k = sp.next.fetch_add(1)) < n && k <= sp.stop.load();) {
            if (raised(outer)) {
                abandonFrom(sp, 0);
                break;
            }
            searchTrial(pos, sp, k);
        }
        sp.open.store(false);
        while (sp.helpers.load() > 0) {
            if (raised(outer)) abandonFrom(sp, 0);
            if (!helpAtAny(pos, &sp)) std::this_thread::yield();
        }
        if (raised(outer)) {
            pos.threat_timed_out = 1;  // nobody reads this search's result
            return alpha;
        }

        // The sequential loop over the results. Up to the first that left
        // another alpha than sp.alpha (or ended the node) each was searched
        // from the alpha the loop has at it, and none was abandoned.
        int k = 0;
        while (k < n) {
            const SplitTrial& t = sp.trials[k];
            const Cell e = sp.moves[k++];
            pos.nodes += t.nodes;
            if (t.timed_out) {
                pos.threat_timed_out = 1;  // the budget is spent: the search unwinds
                return alpha;
            }
            if (t.score >= beta) return beta;
            if (t.score > alpha) {
                alpha = t.score;
                best_move = e;
                if (side == attacker && alpha > WIN_THRESHOLD) return alpha;
            }
            // The moves after it were searched from sp.alpha: from another
            // they are searched again.
            if (alpha != sp.alpha) break;
        }
        first += k;
    }
    return alpha;
}

}  // namespace

Score searchSharedMoves(Position& pos, const ThreatMoves& moves, int first, int line_ply, int depth, Colour attacker,
                        Colour side, Cell& best_move, Score alpha, Score beta) {
    SplitPoint& sp = pos.share->points[pos.share_slot][pos.share_level++];
    const Score v = searchRounds(pos, sp, moves, first, line_ply, depth, attacker, side, best_move, alpha, beta);
    --pos.share_level;
    return v;
}

bool helpAtOpenNode(Position& pos) { return helpAtAny(pos, nullptr); }

// The hash recount of a Position.
#include "position/position.h"

#include <cstring>

uint64_t recomputeHash(const Position& pos) {
    uint64_t h = 0;
    for (int c = 0; c < pos.size * pos.size; ++c)
        if (pos.board[c]) h ^= ZobristKeys[pos.board[c]][c];
    return h;
}

void copySearchRoot(Position& dst, const Position& src) {
    if (dst.size != src.size) {
        const std::atomic<bool>* abandon = dst.abandon;
        VctShare* share = dst.share;
        const int share_slot = dst.share_slot, share_level = dst.share_level;
        dst = src;
        dst.abandon = abandon;
        dst.share = share;
        dst.share_slot = share_slot;
        dst.share_level = share_level;
        return;
    }
    const int cells = src.size * src.size;
    const int ply = src.ply;
    dst.rule = src.rule;
    dst.first_colour = src.first_colour;
    dst.side_to_move = src.side_to_move;
    dst.ply = src.ply;
    noteDeepestPly(dst);  // dst's slot of that ply is written below
    dst.hash = src.hash;
    dst.search_aborted = src.search_aborted;
    dst.threat_timed_out = src.threat_timed_out;
    dst.clock_countdown = src.clock_countdown;
    dst.threat_deadline_ms = src.threat_deadline_ms;
    dst.nodes = src.nodes;
    dst.node_limit = src.node_limit;
    dst.make_count = src.make_count;
    std::memcpy(dst.board, src.board, cells * sizeof src.board[0]);
    std::memcpy(dst.stone_ply, src.stone_ply, cells * sizeof src.stone_ply[0]);
    std::memcpy(dst.last_move_delta, src.last_move_delta, sizeof src.last_move_delta);
    copyList(dst.played, src.played, cells);
    copyList(dst.threat_stones[0], src.threat_stones[0], cells);
    copyList(dst.threat_stones[1], src.threat_stones[1], cells);
    // Lines are named by their lowest cell, always on the board.
    for (int k = 0; k < 2; ++k)
        for (int d = 0; d < 4; ++d) std::memcpy(dst.line_stones[k][d], src.line_stones[k][d], cells * sizeof(uint32_t));
    std::memcpy(dst.threat_counters[ply], src.threat_counters[ply], sizeof src.threat_counters[0]);
    copyList(dst.move_list[ply], src.move_list[ply], cells);
    std::memcpy(dst.cell_masks, src.cell_masks, cells * sizeof src.cell_masks[0]);
    copyList(dst.candidates, src.candidates, cells);
    dst.candidates_ply = src.candidates_ply;
    dst.full_ply = src.full_ply;
    // The logs' records take src's own moves back, which dst never does; its
    // own makes log above src's, so the logs stay within their capacity.
    dst.mask_undo_count = src.mask_undo_count;
    dst.node_undo_count = src.node_undo_count;
}

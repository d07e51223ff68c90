// CellList operations.
#include "position/cell_list.h"

#include <cstring>

void clear(CellList& list) { clearCells(list, MAX_CELLS); }

void clearCells(CellList& list, int cells) {
    std::memset(list.nodes, 0, cells * sizeof list.nodes[0]);
    std::memset(&list.nodes[NO_CELL], 0, 2 * sizeof list.nodes[0]);  // the two anchors
    list.count = 0;
    // An empty list is the two anchors linked to each other, so linkBetween and remove need no
    // special case at either end.
    list.nodes[NO_CELL].next = LIST_END;
    list.nodes[NO_CELL].prev = NONE16;
    list.nodes[LIST_END].prev = NO_CELL;
    list.nodes[LIST_END].next = NONE16;
}

void copyList(CellList& dst, const CellList& src, int cells) {
    // Links are cell numbers, not pointers, so nodes copied byte for byte link up correctly inside
    // dst.
    std::memcpy(dst.nodes, src.nodes, cells * sizeof dst.nodes[0]);
    dst.nodes[NO_CELL] = src.nodes[NO_CELL];
    dst.nodes[LIST_END] = src.nodes[LIST_END];
    dst.count = src.count;
}

// CellList: an ordered set of cells as a doubly linked list over fixed nodes.
//
// Node c (0..399) belongs to cell c; node NO_CELL is the front anchor and node
// LIST_END the back anchor. Membership is the in_list flag, so insertion and
// removal are constant time, and the whole list is one flat value that a full
// make copies with a single block copy.
#pragma once

#include "position/types.h"

struct CellNode {
    uint8_t in_list;
    uint16_t next;
    uint16_t prev;
};

struct CellList {
    CellNode nodes[MAX_CELLS + 2];
    uint16_t count;
};

void clear(CellList& list);
// clear() for a list whose nodes from `cells` up are already unlisted and
// unlinked: resets only the first `cells` nodes, the anchors and the count.
void clearCells(CellList& list, int cells);
// dst = src where the nodes of cells from `cells` up are alike in both (both
// unlisted and never linked since their last clear): copies the nodes of the
// first `cells` cells, the anchors and the count.
void copyList(CellList& dst, const CellList& src, int cells);

inline Cell back(const CellList& list) { return list.nodes[LIST_END].prev; }
inline Cell front(const CellList& list) { return list.nodes[NO_CELL].next; }
inline bool contains(const CellList& list, Cell cell) { return list.nodes[cell].in_list != 0; }

// Inline: a full make moves up to sixteen cells a move, and the searches
// fill move lists node by node.

// Links the unlisted cell in between the neighbours prev and next.
inline void linkBetween(CellList& list, Cell cell, Cell prev, Cell next) {
    CellNode& node = list.nodes[cell];
    node.prev = prev;
    node.next = next;
    list.nodes[prev].next = cell;
    list.nodes[next].prev = cell;
    node.in_list = 1;
    ++list.count;
}

// Appends cell unless it is already listed; returns whether it was appended.
inline bool pushBack(CellList& list, Cell cell) {
    if (list.nodes[cell].in_list) return false;
    linkBetween(list, cell, list.nodes[LIST_END].prev, LIST_END);
    return true;
}

inline void pushFront(CellList& list, Cell cell) {
    if (list.nodes[cell].in_list) return;
    linkBetween(list, cell, NO_CELL, list.nodes[NO_CELL].next);
}

inline void remove(CellList& list, Cell cell) {
    CellNode& node = list.nodes[cell];
    if (!node.in_list) return;
    list.nodes[node.prev].next = node.next;
    list.nodes[node.next].prev = node.prev;
    node.in_list = 0;
    --list.count;
}

// Walk: for (Cell c = front(l); c != LIST_END; c = l.nodes[c].next) ...
#define FOR_EACH_CELL(c, list) \
    for (Cell c = front(list); c != LIST_END; c = (list).nodes[c].next)

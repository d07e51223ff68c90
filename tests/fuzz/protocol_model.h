// A second account of the protocol loop for the fuzz target: it reads the
// same input the loop read, line by line as the loop reads it, keeps what
// each command must do to the match (board size, rule, stones in order, the
// engine's colour, the time settings and limits) and checks every reply line
// the loop wrote against it. The engine's own moves are taken from its
// replies, after checking that each is an empty cell of the board.
//
// The loop reads its input on a thread of its own, which acts on END at
// once when a decision is running: the decision's move is then neither
// played nor written and the loop ends. Whether END came during a decision
// is a race, so a move request followed by END somewhere later may go
// unanswered, and the replay then ends there.
#pragma once

#include <string>

#include "position/position.h"

struct ProtocolModel {
    uint16_t size = 0;  // 0 until a START succeeds
    uint16_t rule = 0;
    uint16_t first_colour = 1;
    Colour engine_colour = 1;
    int stones = 0;
    Cell cells[MAX_CELLS] = {};
    Colour colours[MAX_CELLS] = {};
    Colour board[MAX_CELLS] = {};
    // Milliseconds, as the INFO lines give them (negative ones as 0).
    uint32_t timeout_match = 0;
    uint32_t timeout_turn = 0;
    uint32_t time_left = 0;
    bool time_left_given = false;  // in this game: until then time_left follows timeout_match
    // The limits INFO sets (max_depth, max_node, thread_num, show_detail).
    uint32_t max_depth = 0;
    uint64_t max_nodes = 0;
    uint32_t thread_request = 1;  // as INFO thread_num asked
    uint32_t threads = 0;         // provided: 0 before START, then what was asked, or fewer under max_memory
    bool show_detail = false;
    // INFO search_profile: 0 or 1, anything else an ERROR.
    uint32_t search_profile = 0;
    // The memory settings in bytes (INFO max_memory, INFO hash_size).
    uint64_t max_memory = 0;
    uint64_t hash_request = 0;
};

// Replays input through the model, starting from start, and checks output
// line by line. False with the reason in why at the first reply that the
// commands do not explain (and when output has lines left over).
bool replayProtocol(const std::string& input, const std::string& output, ProtocolModel& model, std::string& why);

// Compares the engine's match state (the Position, the engine's colour and
// the time settings) with the model's. False with the reason in why.
bool engineMatchesModel(const Position& pos, const ProtocolModel& model, std::string& why);

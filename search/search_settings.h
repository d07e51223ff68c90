// What the searches read: the search parameters, the engine's colour, the
// manager's time limits and the limits a manager or GUI may set on top
// (depth, nodes, threads, analysis output). The protocol parses the commands
// that set them; the searches only read them, never while another thread
// could be writing them.
#pragma once

#include <cstdint>

struct SearchParams {
    // Weight j belongs to threat counter j + 3: FOUR, OPEN_THREE_WIDE,
    // OPEN_THREE_NARROW, CLOSED_THREE, OPEN_TWO_WIDE, OPEN_TWO_NARROW,
    // CLOSED_TWO, OPEN_ONE_WIDE, OPEN_ONE_NARROW, CLOSED_ONE.
    int32_t eval_weight[10];
    uint16_t engine_colour;
    uint16_t root_move_limit;
    uint16_t node_move_limit;
    uint16_t start_depth;
    uint16_t max_depth;
    uint16_t vcf_depth;
    uint16_t vct_depth;
};

extern SearchParams params;

// The manager's time settings in seconds; 0.0 until INFO sets them, kept
// across START and RESTART.
extern double timeout_match;
extern double timeout_turn;
extern double time_left;
// Set once the manager has sent timeout_turn or timeout_match, whatever the
// value: a turn limit of 0 then means as fast as possible, while a manager
// that never sends one gets searches bounded by nothing but its limits.
extern bool time_limits_given;

constexpr uint32_t SEARCH_PROFILE_EXACT = 0;
constexpr uint32_t SEARCH_PROFILE_STRONG = 1;

// Limits a manager or GUI sets with INFO, kept across START and RESTART;
// 0 means no limit. SearchLimits{} is what a new process starts with.
struct SearchLimits {
    uint32_t max_depth = 0;   // no alpha-beta iteration deeper than this
    uint64_t max_nodes = 0;   // a decision stops, as on a time-out, after this many nodes
    uint32_t threads = 0;     // threads for the decision (0 or 1: one); START sets it
    bool show_detail = false; // one MESSAGE line per finished alpha-beta iteration
    // The threat searches' wins hold under the rule against every defence,
    // and the messages name colours by the first mover (threats/sound_threats.h);
    // false: both as first built.
    bool sound_threats = true;
    // Which alpha-beta stage the decision runs: SEARCH_PROFILE_EXACT (the
    // default) or SEARCH_PROFILE_STRONG (search/strong/).
    uint32_t search_profile = SEARCH_PROFILE_EXACT;
};

extern SearchLimits limits;

// The threads a search may use: a node limit must count the nodes in one
// order to be repeatable, so under one a single thread does them all.
inline uint32_t searchThreads() { return limits.max_nodes > 0 ? 1 : limits.threads; }

// The engine's own parameters, as every match starts with them.
void loadDefaultParams();

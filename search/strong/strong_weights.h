// The strong evaluation's weights, one per term of strongFeatures (the
// order there), also read by the strong move order (strongMoveScore).
// Fitted by tools/tune_evaluation to the results of self-play games (the
// tool starts from the table here): the fit, not a rule of thumb, says what
// each term is worth, so a term the games show to matter little (the
// waiting combination cells) has little weight.
#pragma once

#include "position/types.h"

// The terms, for the side to move: its counters and the other side's
// (FOUR .. CLOSED_ONE), the tempo, the other side's double three and the
// combination cells (strongFeatures says what each counts).
enum StrongFeature : int {
    F_OWN = 0,
    F_OTHER = 10,
    F_TEMPO = 20,
    F_DOUBLE_THREE,
    F_DOUBLE_THREE_ANSWERED,
    F_COMBO_TO_MOVE,
    F_COMBO_TO_MOVE_ANSWERED,
    F_COMBO_WAITING,
    F_COMBOS_WAITING,
    STRONG_FEATURES,
};

// clang-format off
constexpr Score STRONG_WEIGHTS[STRONG_FEATURES] = {
    // the side to move's counters, FOUR .. CLOSED_ONE
    522, 790, 713, 555, 350, 201, 168, 84, -1, 45,
    // the other side's
    -1193, -934, -933, -502, -302, -189, -161, -66, 5, -38,
    // tempo, double three against no four (without, with a closed three to answer)
    156, -7962, 551,
    // combination cell to move (unanswered, answered), waiting (one, more)
    1621, 18, 7, 160,
};
// clang-format on

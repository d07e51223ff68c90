// The strong evaluation's weights, one per term of strongFeatures (the
// order there). Written by tools/tune_evaluation from positions of played
// games; the table the tool starts from is the one here.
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
    522, 577, 550, 200, 210, 200, 60, 63, 60, 1,
    // the other side's
    -522, -577, -550, -200, -210, -200, -60, -63, -60, -1,
    // tempo, double three against no four (without, with a closed three to answer)
    150, -2500, -1250,
    // combination cell to move (unanswered, answered), waiting (one, more)
    3000, 800, -400, -1500,
};
// clang-format on

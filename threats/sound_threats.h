// The switch between the threat searches as first built and the ones whose
// every win holds under the rule against every defence.
//
// As first built, the outcome test reads the counters alone (under Renju
// they count threes that cannot become a straight four, and doubles that
// are none), and a defender facing a live three answers only on its defence
// cells and with fours near the attacker's last stone. With the switch on,
// the threat searches' outcome test confirms the Renju cases with the exact
// foul test, a root already won is answered with the move that wins it, and
// the defender may also answer with a four anywhere. Off, the searches,
// their node counts and the decision's messages are exactly the first ones,
// for comparisons with earlier builds.
//
// Written by the decision (and the benchmarks) between searches; read by
// every thread of a search.
#pragma once

extern bool sound_threats;

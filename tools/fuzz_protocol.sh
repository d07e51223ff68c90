#!/bin/sh
# Builds the protocol fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the engine library is instrumented for coverage
# too) and runs it for the given number of seconds.
#
#   tools/fuzz_protocol.sh [SECONDS] [extra libFuzzer options...]
#
# The build directory is build-fuzz next to this script's parent; the corpus
# grows in build-fuzz/corpus and starts from a few realistic sessions written
# below. A crash, a sanitizer report or an input that runs longer than the
# per-input timeout leaves its input in build-fuzz/ and makes this script exit
# non-zero.
set -eu

seconds=${1:-60}
if [ $# -gt 0 ]; then shift; fi

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

mkdir -p "$build"
# The line tables are a function of the rule alone, yet a rule change rebuilds
# them; without coverage hooks in their builder most of the time goes to the
# input again (they stay under the sanitizers).
printf 'src:*/patterns/line_patterns.cpp\nsrc:*/patterns/geometry.cpp\n' >"$build/coverage_ignore.txt"
CXX=${CXX:-clang++} cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVANE_FUZZ=ON -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF -DMORVANE_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp -fsanitize-coverage-ignorelist=$build/coverage_ignore.txt" >/dev/null
cmake --build "$build" -j8 --target protocol_fuzz >/dev/null

seeds="$build/seeds"
corpus="$build/corpus"
mkdir -p "$seeds" "$corpus"

# Sessions as a manager sends them, one file each.
printf 'START 15\nINFO timeout_match 180000\nINFO timeout_turn 5000\nINFO time_left 180000\nINFO rule 0\nBEGIN\nTURN 8,8\nTURN 6,8\nTURN 9,9\nEND\n' >"$seeds/begin"
printf 'START 20\r\nINFO timeout_turn 1000\r\nTURN 10,10\r\nTURN 11,10\r\nTAKEBACK 11,10\r\nTAKEBACK 10,10\r\nTURN 9,9\r\nEND\r\n' >"$seeds/turn_crlf"
printf 'START 15\nINFO rule 4\nBOARD\n7,7,2\n7,8,1\n8,8,2\nDONE\nTURN 6,6\nRESTART\nBOARD\n7,7,1\nDONE\nEND\n' >"$seeds/board_renju"
printf 'START 15\nINFO rule 1\nB 0,0\nB 1,0\nB 2,0\nB 3,0\nB 5,0\nW 7,7\nW 8,8\nB 4,0\nINFO rule 0\nU\nINFO timeout_turn 200\nBEGIN\nABOUT\nEND\n' >"$seeds/stones_rules"
printf 'START 20\nINFO rule 65540\nINFO timeout_turn 300\nBOARD\n0,0,1\n1,0,1\n2,0,1\n3,0,1\n10,10,2\n11,11,2\n12,12,2\n13,13,2\n0,19,1\nDONE\nTURN 5,0\nTURN 9,9\nINFO rule 1\nTURN 6,5\nEND\n' >"$seeds/rule_codes_20"
printf 'START 15\nINFO timeout_match 180000\nINFO time_left 20000\nINFO timeout_turn 30000\nBEGIN\nTURN 6,6\nTURN 8,6\nTURN 6,8\nTURN 8,8\nTURN 5,5\nTURN 9,9\nTURN 5,9\nTURN 9,5\nTURN 4,4\nTURN 10,10\nTURN 3,7\nTURN 11,7\nTURN 7,3\nTURN 7,11\nEND\n' >"$seeds/long_game"
printf 'ABOUT\nINFO time_left -1000\nTURN 7,7\nBOARD\n1,1,1\nDONE\nSTART 19\nSTART 020\nstart 15\nSTART 15\nTURN 15,0\nTURN 7\nBOARD\n3,3,3\nDONE\nTURN 7 7\nEND\n' >"$seeds/mistakes"

# Words of the protocol, so that mutations reach the commands quickly.
cat >"$build/protocol.dict" <<'EOF'
"START "
"TURN "
"BEGIN"
"BOARD"
"DONE"
"INFO "
"END"
"ABOUT"
"RESTART"
"TAKEBACK"
"B "
"W "
"U"
"timeout_match "
"timeout_turn "
"time_left "
"rule "
"15"
"20"
"\x0d\x0a"
EOF

cd "$build"
exec ./protocol_fuzz -max_total_time="$seconds" -timeout=30 -max_len=1024 -len_control=0 -rss_limit_mb=4096 -print_final_stats=1 \
    -dict="$build/protocol.dict" "$@" "$corpus" "$seeds"

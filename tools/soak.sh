#!/usr/bin/env bash
# The soak: about a thousand complete self-play games through the match
# runner, on 15x15 under rules 0, 1 and 4 and on 20x20 under rules 0 and 1,
# at tournament time controls scaled down, each engine process playing a
# whole series in a row (RESTART between games), so that leaks and state
# left over from an earlier game show. Prints, over all games, the counts of
# illegal answers, late answers, crashes, ERROR/UNKNOWN and other protocol
# faults, stderr output, and the engine processes' memory.
#
#   tools/soak.sh [--slice] [BUILD_DIR]   (default build/, configured if needed)
#
# The series (each plays every opening of the set twice, colours swapped):
#   fast     0.1 s a move, 5 s a game: all 40 (Renju: 26) openings, 5 boards/rules
#   no-wait  timeout_turn 0 ("as fast as possible"; answers within 50 ms), 5 s a game
#   scaled   the fast league shape scaled by 1/20: 0.25 s a move, 6 s a game
#   league   the fast league shape itself, 5 s a move, 120 s a game: one opening
# --slice plays 100 of those games for CI: 9 openings of the fast series on
# each board and rule (20x20 rule 1 at 0.3 s a move), 2 no-wait openings on
# 15x15 and 3 on 20x20.
# MORVANE_SOAK_JOBS sets how many runners play at once (default: half the cores);
# MORVANE_ENGINE_NAME=pbrain-morvane-strong soaks the strong profile's executable.
# Exits non-zero when any game had a fault.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
slice=""
if [ "${1:-}" = --slice ]; then
  slice=1
  shift
fi
build=$(realpath -m "${1:-$root/build}")
openings="$root/../shared/data/openings"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${MORVANE_ENGINE_NAME:-pbrain-morvane}" match_runner >/dev/null || exit 1

# name size rule openings turn_ms match_ms
boards=("15 0" "15 1" "15 4" "20 0" "20 1")
series=()
for b in "${boards[@]}"; do
  read -r size rule <<<"$b"
  all=1-40
  [ "$rule" = 4 ] && all=1-26
  if [ -n "$slice" ]; then
    # The first answer of each process on 20x20 under rule 1 pays the rule
    # change's table rebuild (about 80 ms on two cores): 0.1 s a move does
    # not leave it room on the machines CI runs on, 0.3 s does.
    turn=100
    [ "$size $rule" = "20 1" ] && turn=300
    series+=("fast $size $rule 1-9 $turn 5000")
  else
    series+=("fast $size $rule $all 100 5000" "no-wait $size $rule $all 0 5000" "scaled $size $rule 1-26 250 6000")
  fi
done
if [ -n "$slice" ]; then
  series+=("no-wait 15 0 1-2 0 5000" "no-wait 20 0 1-3 0 5000")
else
  series+=("league 15 0 1 5000 120000" "league 20 1 1 5000 120000")
fi

jobs_max=${MORVANE_SOAK_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs_max" -ge 1 ] || jobs_max=1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
started=$(date +%s)
runs=()
for s in "${series[@]}"; do
  read -r name size rule list turn match <<<"$s"
  file=piskvork_openings_${size}x${size}.txt
  [ "$rule" = 4 ] && file=renju_26_standard_openings_15x15.txt
  runs+=("--size $size --rule $rule --openings-file $openings/$file --openings $list --turn $turn --match $match")
done
# shellcheck source=tools/match_series.sh
. "$root/tools/match_series.sh"
play_series "$out" "$jobs_max" "$build" "${runs[@]}"
i=${#runs[@]}

# Sums over the runners' summaries.
total() { cat "$out"/*.log | sed -n "s/.*$1 \([0-9][0-9]*\).*/\1/p" | awk '{s += $1} END {print s + 0}'; }
failed=0
for ((k = 0; k < i; k++)); do
  read -r name size rule list turn match <<<"${series[$k]}"
  rc=$(cat "$out/$k.rc")
  [ "$rc" = 0 ] || failed=$((failed + 1))
  printf '%-8s %sx%s rule %s openings %-5s turn %5s ms match %6s ms: %s\n' "$name" "$size" "$size" "$rule" "$list" \
    "$turn" "$match" "$(grep -E '^summary:' "$out/$k.log" | sed 's/^summary: //; s/,.*//') $([ "$rc" = 0 ] && echo PASS || echo FAIL)"
  grep -E '^  (illegal|[0-9]+ answers|engine memory)' "$out/$k.log" | sed 's/^/    /'
  [ "$rc" = 0 ] || grep -E 'time-out|illegal|crash|protocol|stderr|ERROR|UNKNOWN' "$out/$k.log" | grep -v '^  ' | head -n 5 | sed 's/^/    ! /'
done
peak=$(cat "$out"/*.log | sed -n 's/.*peak resident \([0-9.]*\) MiB.*/\1/p' | sort -g | tail -n 1)
echo "--- soak: $(total 'summary:') games in $(( $(date +%s) - started )) s; illegal moves $(total 'illegal moves'), late answers $(total 'time-outs'), crashes $(total 'crashes'), protocol errors (ERROR, UNKNOWN, malformed) $(total 'protocol errors'), stderr output $(total 'stderr output'); peak resident memory of an engine process ${peak:-?} MiB; $failed of $i series failed"
[ "$failed" -eq 0 ]

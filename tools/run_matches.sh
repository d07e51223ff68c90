#!/usr/bin/env bash
# A short series of complete self-play games on both board sizes under every
# rule, with short time limits, through the real binary and the match runner.
# Passes only with no illegal move, no time-out, no crash and no protocol error.
#
#   tools/run_matches.sh [--sanitized] [BUILD_DIR]   (default: build/, configured if needed)
#
# --sanitized: BUILD_DIR holds the AddressSanitizer + UBSan build (default
# build-asan/); every series plays its first opening only. There the games
# look for memory and undefined-behaviour faults (any report reaches stderr
# and fails the engine), not for time: the instrumented engine is several
# times slower at what the clock does not bound (a rule change rebuilds the
# 20x20 tables in seconds, charged to the first move), and a loaded 2-core
# machine slows it further. So answers get 30 s of grace there, which still
# catches a search that never stops; the time limits are judged by the
# Release series, whose limits are the same either way.
#
# The series run side by side, half as many at once as there are cores (each
# game keeps about one core busy: one engine thinks while the other waits);
# MORVANE_MATCH_JOBS overrides that.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sanitized=""
if [ "${1:-}" = --sanitized ]; then
  sanitized=1
  shift
fi
build=$(realpath -m "${1:-$root/build${sanitized:+-asan}}")
openings="$root/../shared/data/openings"

if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ -n "$sanitized" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=ON >/dev/null
  else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
fi
cmake --build "$build" -j"$(nproc)" --target "${MORVANE_ENGINE_NAME:-pbrain-morvane}" match_runner >/dev/null

# size rule openings-file openings timeout_turn timeout_match [options]
# Rule 1 on 20x20 rebuilds the 20-cell line tables at INFO rule (about 0.2 s,
# charged to the first move), which leaves no time to search within 300 ms;
# so does the caro rule change (its tables, about 50 ms, more on a loaded
# machine).
# The second series has a short match time, so that the budget also comes
# from time_left.
series=(
  "15 0 piskvork_openings_15x15.txt 1,2 300 30000"
  "15 1 piskvork_openings_15x15.txt 3,4 300 4000"
  "15 4 renju_26_standard_openings_15x15.txt 1,14 300 30000"
  "20 0 piskvork_openings_20x20.txt 1,2 300 30000"
  "20 1 piskvork_openings_20x20.txt 3,4 500 30000"
  "15 8 piskvork_openings_15x15.txt 5,6 500 30000"
  "20 9 piskvork_openings_20x20.txt 5 500 30000"
  # The Swap2 steps before the game, as the tournament manager plays them.
  "15 1 piskvork_openings_15x15.txt 5 300 30000 --swap2"
)

jobs_max=${MORVANE_MATCH_JOBS:-$(( $(nproc) / 2 ))}
[ "$jobs_max" -ge 1 ] || jobs_max=1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

started=$(date +%s)
runs=()
for s in "${series[@]}"; do
  read -r size rule file list turn match options <<<"$s"
  extra=""
  if [ -n "$sanitized" ]; then
    list=${list%%,*}
    extra="--tolerance 30000 --start-timeout 120000"
  fi
  # The engine names colours by the first mover: its announcements are
  # counted by the real colour.
  runs+=("--size $size --rule $rule --openings-file $openings/$file --openings $list --turn $turn --match $match --first-mover-names AB $extra ${options:-}")
done
# shellcheck source=tools/match_series.sh
. "$root/tools/match_series.sh"
play_series "$tmp" "$jobs_max" "$build" "${runs[@]}"
i=${#runs[@]}

failed=0
for ((k = 0; k < i; k++)); do
  echo "--- series $((k + 1)): ${series[$k]}"
  cat "$tmp/$k.log"
  [ "$(cat "$tmp/$k.rc")" = 0 ] || failed=$((failed + 1))
done

# A node limit with no time pressure is a fixed strength: the same games
# again give the same records, move for move.
if [ -z "$sanitized" ]; then
  for run in 1 2; do
    "$build/match_runner" "$build/pbrain-morvane" --size 15 --rule 0 --openings 1-2 --turn 20000 --match 0 \
      --nodes 20000 --record >"$tmp/nodes$run.log" 2>&1 || failed=$((failed + 1))
  done
  echo "--- node-limited series, twice"
  grep -E '^  moves:|^summary' "$tmp/nodes1.log"
  if ! diff <(grep '^  moves:' "$tmp/nodes1.log") <(grep '^  moves:' "$tmp/nodes2.log") >/dev/null ||
      ! grep -q '^  moves:' "$tmp/nodes1.log"; then
    echo "the node-limited games differ between the two runs"
    failed=$((failed + 1))
  fi
fi

echo "--- $i series in $(( $(date +%s) - started )) s, $failed failed"
[ "$failed" -eq 0 ]

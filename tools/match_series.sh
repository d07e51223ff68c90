# Plays series of games side by side with the match runner. Sourced by
# tools/run_matches.sh and tools/soak.sh.
#
#   play_series OUT JOBS BUILD SERIES...
#
# Each SERIES is one string of match_runner options (what follows the engine
# path; split at spaces, so no path in it may hold one). Series k writes the
# runner's output to OUT/k.log and its exit code to OUT/k.rc. At most JOBS
# runners play at once: each game keeps about one core busy, one engine
# thinking while the other waits. MORVANE_ENGINE_NAME names the executable in
# BUILD that plays (default pbrain-morvane).
play_series() {
  local out=$1 jobs=$2 build=$3 k=0 pid pids=()
  shift 3
  for options in "$@"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    # shellcheck disable=SC2086
    ("$build/match_runner" "$build/${MORVANE_ENGINE_NAME:-pbrain-morvane}" $options >"$out/$k.log" 2>&1; echo $? >"$out/$k.rc") &
    pids+=($!)
    k=$((k + 1))
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}

#!/usr/bin/env bash
# A fuzz campaign: every fuzz target in turn with libFuzzer's -fork on many
# cores for a time limit, the crashes, time-outs and out-of-memory inputs
# kept aside, and the corpus merged back; then a summary of the figures.
#
#   tools/fuzz_campaign.sh [SECONDS_PER_TARGET] [JOBS] [TARGET...]
#
# SECONDS_PER_TARGET defaults to 600, JOBS (parallel fuzzing processes) to
# the number of cores less two, the targets to protocol_fuzz decision_fuzz.
# Everything lands in build-fuzz/campaign/TARGET/ (log, artifacts); the
# working corpus build-fuzz/corpus/TARGET is replaced by its merge with what
# the campaign found (the smallest set with the same coverage). To take the
# interesting finds into the repository's seeds afterwards:
#   build-fuzz/TARGET -merge=1 tests/fuzz/corpus/TARGET build-fuzz/corpus/TARGET
# MORVANE_FUZZ_PLAIN=1 runs the build without sanitizers (tools/fuzz_target.sh).
# Exits non-zero when any target produced a crash, a time-out or an
# out-of-memory input.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-600}
jobs=${2:-$(( $(nproc) > 3 ? $(nproc) - 2 : 1 ))}
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(protocol_fuzz decision_fuzz)

"$root/tools/fuzz_target.sh" --build-only || exit 1
if [ "${MORVANE_FUZZ_PLAIN:-}" = 1 ]; then build="$root/build-fuzz-plain"; else build="$root/build-fuzz"; fi

faults=0
summary=()
for target in "${targets[@]}"; do
  out="$build/campaign/$target"
  corpus="$build/corpus/$target"
  rm -rf "$out"
  mkdir -p "$out/found" "$corpus"
  options=()
  [ "$target" = protocol_fuzz ] && options=(-max_len=1024 "-dict=$root/tests/fuzz/protocol.dict")
  [ "$target" = decision_fuzz ] && options=(-max_len=512)
  echo "=== $target: $seconds s on $jobs processes"
  started=$(date +%s)
  # Finds go to found/ first: the fork's workers write their new inputs into
  # the first corpus directory.
  (cd "$out" && MORVANE_FUZZ_REPORT="$out/report.txt" "$build/$target" -fork="$jobs" \
      -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=4096 -len_control=0 -artifact_prefix="$out/" "${options[@]}" \
      "$out/found" "$corpus" "$root/tests/fuzz/corpus/$target") >"$out/log.txt" 2>&1
  elapsed=$(( $(date +%s) - started ))
  # The last status line of the fork's parent:
  # "#N: cov: C ft: F corp: K exec/s: E oom/timeout/crash: O/T/X time: S job: J ..."
  status=$(grep -E '^#[0-9]+: cov:' "$out/log.txt" | tail -n 1)
  runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$status")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  crashes=$(find "$out" -maxdepth 1 -name 'crash-*' | wc -l)
  timeouts=$(find "$out" -maxdepth 1 -name 'timeout-*' | wc -l)
  ooms=$(find "$out" -maxdepth 1 -name 'oom-*' | wc -l)
  reports=$(grep -c -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$out/log.txt")
  # The corpus merged back: the working corpus becomes the smallest set that
  # covers it, the seeds and the finds.
  rm -rf "$out/merged"
  mkdir -p "$out/merged"
  "$build/$target" -merge=1 "${options[@]}" "$out/merged" "$corpus" "$out/found" >"$out/merge.txt" 2>&1 &&
    rm -rf "$corpus" && mv "$out/merged" "$corpus"
  worst=""
  [ -f "$out/report.txt" ] && worst=$(sort -t' ' -k2 -g "$out/report.txt" | tail -n 1)
  line="$target: ${runs:-?} inputs in $elapsed s ($(( ${runs:-0} / (elapsed > 0 ? elapsed : 1) )) a second on $jobs processes), coverage ${cov:-?}, crashes $crashes, sanitizer reports $reports, time-outs $timeouts, out of memory $ooms, corpus $(find "$corpus" -type f | wc -l) inputs${worst:+, worst decision $worst}"
  echo "$line"
  summary+=("$line")
  [ $((crashes + timeouts + ooms)) -eq 0 ] || faults=$((faults + 1))
done
echo "=== campaign"
printf '%s\n' "${summary[@]}"
[ "$faults" -eq 0 ]

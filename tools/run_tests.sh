#!/usr/bin/env bash
# The test command: builds the engine and passes every check there is.
#
#   tools/run_tests.sh
#
# 1. Release build with tests and benchmarks in build/, ctest in parallel.
# 2. AddressSanitizer + UndefinedBehaviorSanitizer build (-O1, assertions on)
#    in build-asan/, the same ctest.
# 3. ThreadSanitizer build of the engine and the tests that run threads
#    (the input reader, the root threat checks, the table build) in
#    build-tsan/, those tests.
# 4. The protocol fuzzer for 60 s (tools/fuzz_protocol.sh, clang's libFuzzer).
# 5. Complete self-play games through the protocol (tools/run_matches.sh),
#    with the Release engine and, fewer of them, with the sanitizer build.
# 5. The Windows executable, cross-compiled and run under Wine against the
#    Release engine (tools/test_windows.sh).
#
# A failing build stops everything that needs it; the other steps still run.
# The exit code is non-zero when any step failed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1
jobs=$(nproc)
failed=()
started=$(date +%s)

# step NAME COMMAND...: runs one step, times it and records a failure.
step() {
  local name=$1 t0 rc
  shift
  echo "=== $name"
  t0=$(date +%s)
  "$@"
  rc=$?
  echo "=== $name: $([ "$rc" -eq 0 ] && echo ok || echo "FAILED (exit $rc)") in $(( $(date +%s) - t0 )) s"
  [ "$rc" -eq 0 ] || failed+=("$name")
  return "$rc"
}

build() {  # build DIR cmake-options... [--target TARGET...]
  local dir=$1 options=() targets=()
  shift
  while [ $# -gt 0 ] && [ "$1" != --target ]; do
    options+=("$1")
    shift
  done
  if [ $# -gt 0 ]; then
    shift
    targets=(--target "$@")
  fi
  cmake -S "$root" -B "$dir" "${options[@]}" >/dev/null && cmake --build "$dir" -j"$jobs" "${targets[@]}"
}

run_ctest() {
  ctest --test-dir "$1" -j"$jobs" --output-on-failure
}

if step "release build" build "$root/build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=ON -DMORVANE_BENCH=ON; then
  step "release tests" run_ctest "$root/build"
  release_built=1
fi

# Any sanitizer report fails the test that caused it; leaks count as well.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if step "sanitizer build" build "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" -DMORVANE_SANITIZE=ON -DMORVANE_TESTS=ON -DMORVANE_BENCH=OFF; then
  step "sanitizer tests" run_ctest "$root/build-asan"
  sanitizer_built=1
fi

# The tests that run threads (the input reader, the root threat checks, the
# table build at START), with ThreadSanitizer: any data race report fails them.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
thread_tests=(protocol_controls_test parallel_decision_test protocol_state_test line_patterns_test)
if step "thread sanitizer build" build "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" -DMORVANE_SANITIZE_THREAD=ON -DMORVANE_TESTS=ON -DMORVANE_BENCH=OFF \
    --target pbrain-morvane "${thread_tests[@]}"; then
  step "thread sanitizer tests" ctest --test-dir "$root/build-tsan" -j"$jobs" --output-on-failure \
    -R "^(Controls\\.|ParallelDecision\\.|ProtocolState\\.|LinePatterns\\.ThreadedBuild)"
fi

fuzz="$root/tools/fuzz_protocol.sh"
if [ -x "$fuzz" ]; then
  step "protocol fuzzing" "$fuzz" 60
elif [ -f "$fuzz" ]; then
  step "protocol fuzzing" bash "$fuzz" 60
fi

if [ -n "${release_built:-}" ]; then
  step "self-play matches" "$root/tools/run_matches.sh" "$root/build"
fi
if [ -n "${sanitizer_built:-}" ]; then
  step "self-play matches, sanitizer build" "$root/tools/run_matches.sh" --sanitized "$root/build-asan"
fi

if [ -n "${release_built:-}" ]; then
  step "Windows build under Wine" "$root/tools/test_windows.sh" "$root/build"
fi

echo "=== all steps in $(( $(date +%s) - started )) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "PASSED"

#!/usr/bin/env bash
# The test command: installs what is missing, builds the engine and passes
# every check there is.
#
#   tools/run_tests.sh
#
# 0. The Debian packages below that are not installed yet, through apt-get
#    as root or with sudo (which may ask for a password). Elsewhere than on
#    Debian nothing is installed and the build says what is missing.
# 1. Release build with tests and benchmarks in build/, ctest in parallel.
# 2. AddressSanitizer + UndefinedBehaviorSanitizer build (-O1, assertions on)
#    in build-asan/, the same ctest.
# 3. ThreadSanitizer build of the engine and the tests that run threads
#    (the input reader, the root threat checks, the alpha-beta search on
#    threads, pondering, the table build) in
#    build-tsan/, those tests.
# 4. Each fuzz target (tests/fuzz/) for a short while from the committed
#    corpus, under the sanitizers (tools/fuzz_target.sh, clang's libFuzzer).
# 5. Complete self-play games through the protocol (tools/run_matches.sh),
#    with the Release engine and, fewer of them, with the sanitizer build.
# 6. A 100-game slice of the soak (tools/soak.sh --slice), Release engine.
# 7. The Windows executable, cross-compiled and run under Wine against the
#    Release engine (tools/test_windows.sh).
#
# A failing build stops everything that needs it; the other steps still run.
# The exit code is non-zero when any step failed. MORVANE_FUZZ_SECONDS sets
# the time of each fuzz target (45 s).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1
jobs=$(nproc)
failed=()
started=$(date +%s)

# Debian packages the build and every step need: one list, add to it.
# Compilers, build tools, GoogleTest, Google Benchmark; clang for the
# sanitizers and the fuzzer, "@CLANG@" standing for the major version of the
# clang installed, which names the package of its sanitizer and libFuzzer
# runtimes; for the Windows build the mingw-w64 cross-compiler, Wine to run
# it, zip and unzip for the tournament package.
packages=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev clang "libclang-rt-@CLANG@-dev"
  g++-mingw-w64-x86-64-posix wine64 zip unzip)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# apt-get as root, or through sudo for a developer running this by hand.
apt_get() {
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get "$@" </dev/null
  elif command -v sudo >/dev/null; then
    sudo DEBIAN_FRONTEND=noninteractive apt-get "$@"
  else
    echo "not root and no sudo: cannot run apt-get $*" >&2
    return 1
  fi
}

updated=""
install_missing() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing: ${missing[*]}"
  if [ -z "$updated" ]; then
    apt_get update -q || return 1
    updated=1
  fi
  apt_get install -y -q --no-install-recommends "${missing[@]}"
}

install_packages() {
  command -v dpkg-query >/dev/null || { echo "not a Debian system: installing nothing"; return 0; }
  local plain=() versioned=() p clang_major
  for p in "${packages[@]}"; do
    if [[ $p == *@CLANG@* ]]; then versioned+=("$p"); else plain+=("$p"); fi
  done
  install_missing "${plain[@]}" || return 1
  clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  install_missing "${versioned[@]//@CLANG@/$clang_major}" || return 1
  echo "cmake $(cmake --version | head -n 1 | awk '{print $3}'), $(g++ --version | head -n 1), $(clang --version | head -n 1), $(nproc) cores"
}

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

step "packages" install_packages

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
# alpha-beta search on threads and pondering, the table build at START), with
# ThreadSanitizer: any data race report fails them.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
thread_tests=(protocol_controls_test parallel_decision_test protocol_state_test line_patterns_test lazy_smp_test pondering_test)
if step "thread sanitizer build" build "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" -DMORVANE_SANITIZE_THREAD=ON -DMORVANE_TESTS=ON -DMORVANE_BENCH=OFF \
    --target pbrain-morvane "${thread_tests[@]}"; then
  step "thread sanitizer tests" ctest --test-dir "$root/build-tsan" -j"$jobs" --output-on-failure \
    -R "^(Controls\\.|LazySmp\\.|Pondering\\.|ParallelDecision\\.|ProtocolState\\.|LinePatterns\\.ThreadedBuild)"
fi

fuzz_seconds=${MORVANE_FUZZ_SECONDS:-45}
step "protocol fuzzing" "$root/tools/fuzz_target.sh" protocol_fuzz "$fuzz_seconds"
step "decision fuzzing" "$root/tools/fuzz_target.sh" decision_fuzz "$fuzz_seconds"

if [ -n "${release_built:-}" ]; then
  step "self-play matches" "$root/tools/run_matches.sh" "$root/build"
fi
if [ -n "${sanitizer_built:-}" ]; then
  step "self-play matches, sanitizer build" "$root/tools/run_matches.sh" --sanitized "$root/build-asan"
fi
if [ -n "${release_built:-}" ]; then
  step "soak slice" "$root/tools/soak.sh" --slice "$root/build"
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

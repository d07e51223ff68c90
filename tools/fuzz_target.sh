#!/bin/sh
# Builds the libFuzzer targets with clang and runs one of them for a while.
#
#   tools/fuzz_target.sh TARGET [SECONDS] [extra libFuzzer options...]
#   tools/fuzz_target.sh --build-only
#
# TARGET is protocol_fuzz or decision_fuzz (tests/fuzz/). The build in
# build-fuzz/ has AddressSanitizer and UndefinedBehaviorSanitizer, and the
# engine library is instrumented for coverage; with MORVANE_FUZZ_PLAIN=1 the
# build in build-fuzz-plain/ has coverage only (Release), for figures that
# the sanitizers would distort, such as the decision's time.
#
# The run starts from the seeds in the repository (tests/fuzz/corpus/TARGET,
# read only) and grows a working corpus in BUILD/corpus/TARGET. A crash, a
# sanitizer report or an input that runs longer than the per-input timeout
# leaves its input in BUILD/ and makes this script exit non-zero.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${MORVANE_FUZZ_PLAIN:-}" = 1 ]; then
  build="$root/build-fuzz-plain"
  flavour="-DCMAKE_BUILD_TYPE=Release"
else
  build="$root/build-fuzz"
  flavour="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=ON"
fi

mkdir -p "$build"
# The table builders are a function of the rule alone, and the fuzz targets
# keep their tables (tests/fuzz/table_cache.cpp): coverage hooks there would
# only slow the first builds. The harnesses and what they check with (the
# model, the recount) are no part of the engine: their edges would only make
# the fuzzer keep inputs for the checker's sake, at a cost on every input.
# Comparison tracing is off; the dictionary gives the fuzzer the protocol's
# words, and without it an input runs much faster. The list's file is named
# by its contents, so that a change to it changes the flags and rebuilds.
ignored='src:*/patterns/line_patterns.cpp\nsrc:*/patterns/geometry.cpp\nsrc:*/tests/*\n'
ignore_list="$build/coverage_ignore_$(printf '%b' "$ignored" | cksum | cut -d' ' -f1).txt"
printf '%b' "$ignored" >"$ignore_list"
# shellcheck disable=SC2086
CXX=${CXX:-clang++} cmake -S "$root" -B "$build" $flavour \
    -DMORVANE_FUZZ=ON -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp -fsanitize-coverage-ignorelist=$ignore_list" >/dev/null
cmake --build "$build" -j"${MORVANE_FUZZ_BUILD_JOBS:-8}" --target protocol_fuzz decision_fuzz >/dev/null

[ "${1:-}" = --build-only ] && exit 0

target=${1:?usage: fuzz_target.sh TARGET [SECONDS] [libFuzzer options...]}
shift
seconds=${1:-60}
if [ $# -gt 0 ]; then shift; fi
case $target in
  protocol_fuzz) options="-max_len=1024 -dict=$root/tests/fuzz/protocol.dict" ;;
  decision_fuzz) options="-max_len=512" ;;
  *) echo "unknown fuzz target $target" >&2; exit 2 ;;
esac

corpus="$build/corpus/$target"
mkdir -p "$corpus"
cd "$build"
# shellcheck disable=SC2086
exec "./$target" -max_total_time="$seconds" -timeout=30 -len_control=0 -rss_limit_mb=4096 -print_final_stats=1 \
    $options "$@" "$corpus" "$root/tests/fuzz/corpus/$target"

#!/usr/bin/env bash
# Cross-compiles the Windows engine with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix) through cmake/mingw-w64-x86_64.cmake.
#
#   tools/build_windows.sh [BUILD_DIR] [TARGET...]
#
# BUILD_DIR defaults to build-windows/; the targets to pbrain-morvane.exe and
# pbrain-morvane-strong.exe
# (name others, e.g. search_bench, to build the benchmarks for Windows too).
# The executables are Release builds, statically linked and stripped.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pbrain-morvane pbrain-morvane-strong)

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "x86_64-w64-mingw32-g++-posix not found: apt-get install g++-mingw-w64-x86-64-posix" >&2
  exit 1
fi
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${MORVANE_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"

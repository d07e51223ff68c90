#!/usr/bin/env bash
# The search bench of the Windows build under Wine against the Linux build,
# run in turn on the same machine:
#
#   tools/bench_windows.sh [ROUNDS (3)] [LINUX_BUILD_DIR (build/)]
#
# Each round runs build/search_bench and then search_bench.exe (built into
# build-windows/ by tools/build_windows.sh) under Wine, in a temporary
# WINEPREFIX. Prints both signatures (they must agree) and, for the fixed-depth
# nodes per second and the nodes per second over whole decisions at the 0.1 s
# and 1 s budgets, the median of each side and the median Windows/Linux ratio
# of the rounds. A busy machine spreads the figures: compare medians.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${1:-3}
linux=$(realpath -m "${2:-$root/build}")
win_build="$root/build-windows"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

[ -f "$linux/CMakeCache.txt" ] || cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux" -j"$(nproc)" --target search_bench >/dev/null
"$root/tools/build_windows.sh" "$win_build" search_bench >/dev/null

tmp=$(mktemp -d)
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all
trap '"$wineserver" -k >/dev/null 2>&1; rm -rf "$tmp"' EXIT
"$wine" wineboot --init >/dev/null 2>&1

# figures FILE: signature, fixed-depth rate, decision rates at 0.1 s and 1 s.
figures() {
  sed -n 's/^Bench: //p' "$1"
  sed -n 's/.*nodes\/s: median \([0-9]*\).*/\1/p' "$1"
  sed -n 's/.*nodes\/s over whole decisions \([0-9]*\)$/\1/p' "$1"
}
for ((r = 1; r <= rounds; r++)); do
  "$linux/search_bench" >"$tmp/linux.txt" 2>&1
  # The bench writes through a text-mode stdout: CR LF line ends.
  "$wine" "$win_build/search_bench.exe" --openings "$root/../shared/data/openings" 2>/dev/null | tr -d '\r' >"$tmp/windows.txt"
  paste <(figures "$tmp/linux.txt") <(figures "$tmp/windows.txt") | tr '\n' ' ' >>"$tmp/rows"
  echo >>"$tmp/rows"
  echo "round $r: $(tail -n 1 "$tmp/rows")"
done
# A row: signature L W, fixed L W, 0.1 s L W, 1 s L W.
awk '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { ++n; if ($1 != $2) bad = 1
    for (k = 0; k < 3; ++k) { l[k, n] = $(3 + 2 * k); w[k, n] = $(4 + 2 * k); r[k, n] = w[k, n] / l[k, n] } }
  END {
    split("fixed depth 8|decisions, 0.1 s|decisions, 1 s", name, "|")
    printf "signatures %s\n", bad ? "DIFFER" : "agree"
    for (k = 0; k < 3; ++k) {
      for (i = 1; i <= n; ++i) { a[i] = l[k, i]; b[i] = w[k, i]; c[i] = r[k, i] }
      printf "%-18s nodes/s Linux %8.0f  Windows under Wine %8.0f  ratio %.2f (median of %d rounds)\n",
             name[k + 1], median(a, n), median(b, n), median(c, n), n
    }
    exit bad
  }' "$tmp/rows"

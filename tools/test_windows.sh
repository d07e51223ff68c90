#!/usr/bin/env bash
# The Windows engine, cross-compiled here and run under Wine, against the
# Linux binary of the same sources:
#
#   tools/test_windows.sh [LINUX_BUILD_DIR]   (default build/, built if needed)
#
# 1. Cross-compiles pbrain-morvane.exe (tools/build_windows.sh) into
#    build-windows/ and checks the file: a console program of at most 8 MB
#    that imports nothing but Windows system DLLs, and whose image (the
#    zero-filled .bss is committed when it loads) stays under 350 MB.
# 2. Boots a Wine prefix in a temporary folder (no display needed; Wine's
#    own start-up messages go to a log) and keeps its server up for the run.
# 3. Feeds every session of tests/windows/ with CR LF line ends to both
#    binaries: the replies and the exit code must be the same, byte for byte.
#    The sessions set no time limit, so both decide deterministically: by the
#    threat searches, and by alpha-beta where INFO max_depth or max_node
#    bounds it.
# 4. Runs the Linux tests that drive the binary (the protocol transcripts,
#    LF and CR LF, the decision stages within their time limits, stop and END
#    while thinking and the other controls) with the .exe as their engine
#    (MORVANE_ENGINE): the same expectations.
# 5. START 20 time and resident memory, Windows and Linux in turn, under
#    350 MB; START 15 after INFO max_memory 64 MiB stays under 64 MiB, and
#    START 20 after INFO thread_num 16 under 300 MiB.
# 6. Complete self-play games through the match runner, the .exe against the
#    Linux binary or against itself: 15 x 15 rules 0, 1 and 4, 20 x 20 rule
#    0; no illegal move, time-out, crash or protocol error. Then games under
#    a node limit and no time pressure, which are fixed: with the .exe in one
#    seat or both, every record must be the Linux binary's against itself.
#    The peak resident memory of every Windows engine process is reported and
#    must stay under 350 MB.
# 7. Standard error: the wrapper (tools/wine_engine.sh) sends the standard
#    error of every Windows process to one file. Wine is silent there once
#    the prefix is booted (WINEDEBUG=-all); lines that are Wine's own
#    ("wine: ...", "0024:err:...") are shown and let pass, anything else is
#    the engine's and fails the run.
# 8. Packs dist/pbrain-morvane-<version>.zip (tools/package_windows.sh) and
#    checks that it holds this executable and the description at its top
#    level, with the ABOUT line that the .exe gives.
#
# Needs g++-mingw-w64-x86-64-posix, wine64, zip and unzip (.ci/run installs them).
# Exits non-zero when any check fails.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=$(realpath -m "${1:-$root/build}")
win_build="$root/build-windows"
exe="$win_build/pbrain-morvane.exe"
openings="$root/../shared/data/openings"
wrapper="$root/tools/wine_engine.sh"
limit_bytes=$((350 * 1000 * 1000))
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
  echo "Wine not found: apt-get install wine64"
  exit 1
fi

# --- 1. The executable
echo "--- cross build"
"$root/tools/build_windows.sh" "$win_build" pbrain-morvane pbrain-morvane-strong >/dev/null || { echo "FAIL: cross build"; exit 1; }
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
fi
cmake --build "$linux" -j"$(nproc)" --target pbrain-morvane pbrain-morvane-strong match_runner protocol_transcript_test decision_protocol_test \
  protocol_controls_test swap2_test >/dev/null ||
  { echo "FAIL: Linux build (the engine, the match runner and the protocol tests, MORVANE_TESTS=ON)"; exit 1; }

echo "--- the executable"
size=$(stat -c %s "$exe")
echo "pbrain-morvane.exe: $size bytes"
[ "$size" -le $((8 * 1024 * 1024)) ] || fail "the executable is larger than 8 MB"
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q "^Subsystem.*Windows CUI" <<<"$headers" || fail "not a console program"
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
echo "imports: $(echo $imports)"
[ -n "$imports" ] || fail "no import table found"
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | ntdll.dll | advapi32.dll | user32.dll | bcrypt.dll | ws2_32.dll | api-ms-win-*.dll) ;;
    *) fail "imports $dll, which is not a Windows system DLL (a static link leaves none)" ;;
  esac
done
# The image's memory: every section that takes address space (ALLOC), .bss
# included, which Windows commits when the program loads.
image=0
while read -r section bytes; do
  echo "  section $section: $((16#$bytes)) bytes"
  image=$((image + 16#$bytes))
done < <(x86_64-w64-mingw32-objdump -h "$exe" | awk '/^ *[0-9]+ / { name = $2; size = $3; getline; if ($0 ~ /ALLOC/) print name, size }')
echo "image committed at load: $image bytes ($((image / 1048576)) MiB)"
[ "$image" -lt "$limit_bytes" ] || fail "the image commits $image bytes, over 350 MB"

# --- 2. A Wine prefix of our own
tmp=$(mktemp -d)
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all MORVANE_WINE_STDERR="$tmp/stderr.txt" MORVANE_WINDOWS_ENGINE="$exe"
unset DISPLAY WAYLAND_DISPLAY
# Wine wants a home folder; a CI shell may come without HOME.
[ -n "${HOME:-}" ] && [ -d "$HOME" ] || export HOME="$tmp"
cleanup() {
  "$wineserver" -k >/dev/null 2>&1
  rm -rf "$tmp"
}
trap cleanup EXIT
echo "--- Wine prefix"
t0=$(date +%s%N)
"$wine" wineboot --init >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; fail "wineboot failed"; }
"$wineserver" -w
"$wineserver" -p >/dev/null 2>&1
echo "booted in $((($(date +%s%N) - t0) / 1000000)) ms ($("$wine" --version 2>/dev/null))"
# The stderr check below means something only if what a Windows program
# writes there reaches the file: Wine's cmd.exe writes a line to it first.
printf 'echo morvane-stderr-probe 1>&2\r\nexit\r\n' | "$wrapper" 'C:\windows\system32\cmd.exe' >/dev/null
grep -q morvane-stderr-probe "$MORVANE_WINE_STDERR" ||
  fail "a Windows program's standard error does not reach $MORVANE_WINE_STDERR through the wrapper"
: >"$MORVANE_WINE_STDERR"

# --- 3. The same sessions through both binaries
echo "--- sessions, Windows against Linux"
for session in "$root"/tests/windows/*.txt; do
  name=$(basename "$session" .txt)
  sed 's/$/\r/' "$session" >"$tmp/in"
  # (A hung engine would end with timeout's 124.)
  timeout 120 "$linux/pbrain-morvane" <"$tmp/in" >"$tmp/linux.out" 2>"$tmp/linux.err"
  linux_rc=$?
  timeout 120 "$wrapper" "$exe" <"$tmp/in" >"$tmp/windows.out"
  windows_rc=$?
  if [ "$linux_rc" -ne 0 ] || [ "$windows_rc" -ne 0 ]; then
    fail "$name: exit codes Linux $linux_rc, Windows $windows_rc"
  elif [ -s "$tmp/linux.err" ]; then
    fail "$name: the Linux engine wrote to stderr: $(head -c 300 "$tmp/linux.err")"
  elif ! cmp -s "$tmp/linux.out" "$tmp/windows.out"; then
    fail "$name: the replies differ (< Linux, > Windows)"
    diff "$tmp/linux.out" "$tmp/windows.out" | head -20
  else
    echo "$name: $(wc -l <"$tmp/linux.out") reply lines, the same"
  fi
done

# --- 4. The Linux protocol tests against the executable
for t in protocol_transcript_test decision_protocol_test protocol_controls_test swap2_test; do
  echo "--- $t, engine pbrain-morvane.exe"
  MORVANE_ENGINE="$wrapper" "$linux/$t" --gtest_brief=1 >"$tmp/gtest.log" 2>&1 ||
    { cat "$tmp/gtest.log"; fail "$t under Wine"; }
  tail -n 2 "$tmp/gtest.log"
done

# --- 5. START: time and memory
# probe_start NAME SIZE SETTINGS LIMIT COMMAND...: starts the engine, sends
# the SETTINGS line (if any) and START SIZE, times the OK and reads the
# resident memory then, which must stay under LIMIT bytes.
probe_start() {
  local name=$1 size=$2 settings=$3 limit=$4 t0 t1 line rss
  shift 4
  coproc ENGINE { exec "$@"; }
  local pid=$ENGINE_PID
  sleep 0.5  # let Wine load the program before the clock starts
  [ -z "$settings" ] || echo "$settings" >&"${ENGINE[1]}"
  t0=$(date +%s%N)
  echo "START $size" >&"${ENGINE[1]}"
  read -r -t 60 line <&"${ENGINE[0]}"
  t1=$(date +%s%N)
  rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
  echo "END" >&"${ENGINE[1]}"
  wait "$pid"
  echo "$name: ${settings:+$settings, }START $size answered ${line%$'\r'} in $(((t1 - t0) / 1000000)) ms, resident $((rss / 1024)) MiB"
  [ "${line%$'\r'}" = OK ] || fail "$name: START $size answered \"$line\""
  [ $((rss * 1024)) -lt "$limit" ] || fail "$name: $rss kB resident after START $size, over $((limit / 1048576)) MiB"
}
echo "--- START"
probe_start Windows 20 "" "$limit_bytes" "$wrapper" "$exe"
probe_start Linux 20 "" "$limit_bytes" "$linux/pbrain-morvane"
# A manager's memory limit holds on Windows too (Wine's own DLLs included).
small=$((64 * 1048576))
probe_start Windows 15 "INFO max_memory $small" "$small" "$wrapper" "$exe"
probe_start Linux 15 "INFO max_memory $small" "$small" "$linux/pbrain-morvane"
# Sixteen threads and no limit: the default table gives way to the helpers.
probe_start Windows 20 "INFO thread_num 16" $((300 * 1048576)) "$wrapper" "$exe"
probe_start Linux 20 "INFO thread_num 16" $((300 * 1048576)) "$linux/pbrain-morvane"

# --- 6. Self-play games
echo "--- self-play, Windows engine as A (B: the Linux binary or a second .exe)"
mkdir -p "$tmp/peak"
export MORVANE_WINE_PEAK="$tmp/peak"
# size rule openings-file openings opponent [turn ms, 300 by default]
# The caro rule change builds its tables (about 0.1 s under Wine), charged
# to the first move: those series get 500 ms.
series=(
  "15 0 piskvork_openings_15x15.txt 1 linux"
  "15 1 piskvork_openings_15x15.txt 3 windows"
  "15 4 renju_26_standard_openings_15x15.txt 1 linux"
  "20 0 piskvork_openings_20x20.txt 1 windows"
  "15 8 piskvork_openings_15x15.txt 2 linux 500"
  "20 9 piskvork_openings_20x20.txt 2 windows 500"
)
jobs_max=$(($(nproc) / 2))
[ "$jobs_max" -ge 1 ] || jobs_max=1
started=$(date +%s)
i=0
for s in "${series[@]}"; do
  read -r size rule file list opponent turn <<<"$s"
  players=("$wrapper")
  [ "$opponent" = linux ] && players+=("$linux/pbrain-morvane")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n; done
  (
    rc=0
    # Wine's first start of a process takes a while: a generous limit for
    # START; the turn and match limits are the real ones.
    "$linux/match_runner" "${players[@]}" --size "$size" --rule "$rule" --openings-file "$openings/$file" \
      --openings "$list" --turn "${turn:-300}" --match 30000 --start-timeout 60000 >"$tmp/match$i.log" 2>&1 || rc=$?
    echo "$rc" >"$tmp/match$i.rc"
  ) &
  i=$((i + 1))
done
wait
for ((k = 0; k < i; k++)); do
  echo "series $((k + 1)): ${series[$k]}"
  cat "$tmp/match$k.log"
  [ "$(cat "$tmp/match$k.rc")" = 0 ] || fail "self-play series $((k + 1))"
done
echo "$i series in $(($(date +%s) - started)) s"
# Under a node limit with no time pressure the games are fixed: the .exe in
# either seat, or in both, must play every game move for move as the Linux
# binary plays it against itself.
echo "--- node-limited games, the same records as Linux against Linux"
# size rule openings-file openings [options]; the Swap2 steps too are fixed
# by the node limit.
fixed_series=(
  "15 0 piskvork_openings_15x15.txt 1-2"
  "15 4 renju_26_standard_openings_15x15.txt 2"
  "20 1 piskvork_openings_20x20.txt 1"
  "15 1 piskvork_openings_15x15.txt 1 --swap2"
  "15 8 piskvork_openings_15x15.txt 3"
)
for s in "${fixed_series[@]}"; do
  read -r size rule file list options <<<"$s"
  for pairing in linux mixed windows; do
    case $pairing in
      linux) players=("$linux/pbrain-morvane") ;;
      mixed) players=("$wrapper" "$linux/pbrain-morvane") ;;
      windows) players=("$wrapper") ;;
    esac
    "$linux/match_runner" "${players[@]}" --size "$size" --rule "$rule" --openings-file "$openings/$file" \
      --openings "$list" --turn 20000 --match 0 --nodes 20000 --start-timeout 60000 --record ${options:-} \
      >"$tmp/fixed-$pairing.log" 2>&1 || { cat "$tmp/fixed-$pairing.log"; fail "node-limited games, $s, $pairing"; }
    grep -E '^  (moves:|swap2: [AB] )' "$tmp/fixed-$pairing.log" >"$tmp/fixed-$pairing.moves"
  done
  games=$(grep -c '^  moves:' "$tmp/fixed-linux.moves")
  if [ "$games" -eq 0 ]; then
    fail "node-limited games, $s: no game record"
  elif ! cmp -s "$tmp/fixed-linux.moves" "$tmp/fixed-mixed.moves" || ! cmp -s "$tmp/fixed-linux.moves" "$tmp/fixed-windows.moves"; then
    fail "node-limited games, $s: the records differ from Linux against Linux"
    diff "$tmp/fixed-linux.moves" "$tmp/fixed-mixed.moves" | head -4
    diff "$tmp/fixed-linux.moves" "$tmp/fixed-windows.moves" | head -4
  else
    echo "$s: $games games, $(awk '/^  moves:/ { n += NF - 1 } END { print n }' "$tmp/fixed-linux.moves") moves, the same in all three pairings"
  fi
done

peak=0
for f in "$tmp"/peak/*; do
  [ -f "$f" ] || continue
  kb=$(awk '{ print $2 }' "$f")
  [ "${kb:-0}" -gt "$peak" ] && peak=$kb
done
echo "peak resident memory of a Windows engine process over the games: $((peak / 1024)) MiB"
[ "$peak" -gt 0 ] || fail "no memory figure from the games"
[ $((peak * 1024)) -lt "$limit_bytes" ] || fail "a Windows engine process reached $peak kB, over 350 MB"

# --- 7. Standard error
echo "--- standard error of the Windows processes"
wine_lines=$(grep -cE '^(wine|wineserver): |^[0-9a-f]{4}:(err|fixme|warn|trace):' "$MORVANE_WINE_STDERR")
other=$(grep -vE '^(wine|wineserver): |^[0-9a-f]{4}:(err|fixme|warn|trace):' "$MORVANE_WINE_STDERR")
echo "$wine_lines lines of Wine's own"
[ "$wine_lines" -eq 0 ] || grep -E '^(wine|wineserver): |^[0-9a-f]{4}:' "$MORVANE_WINE_STDERR" | sort | uniq -c | head
[ -z "$other" ] || fail "the engine wrote to stderr: $(head -c 500 <<<"$other")"

# --- 8. The tournament ZIP
echo "--- package"
if zip_path=$(MORVANE_SKIP_BUILD=1 "$root/tools/package_windows.sh" "$win_build"); then
  mkdir "$tmp/unzipped"
  (cd "$tmp/unzipped" && unzip -q "$zip_path")
  about=$(printf 'ABOUT\r\n' | "$wrapper" "$exe")
  if ! cmp -s "$tmp/unzipped/pbrain-morvane.exe" "$exe"; then
    fail "$zip_path does not hold this pbrain-morvane.exe at its top level"
  elif ! tr -d '\r' <"$tmp/unzipped/pbrain-morvane.txt" | grep -qxF "ABOUT: $about"; then
    fail "the description in $zip_path does not give the ABOUT reply \"$about\""
  else
    echo "$zip_path: $(ls "$tmp/unzipped" | tr '\n' ' ')($(stat -c %s "$zip_path") bytes)"
  fi
  # The strong executable of the package plays the strong profile by
  # default, as the Linux one does: a node-limited decision, the same lines.
  strong_session='START 15\r\nINFO max_node 20000\r\nBOARD\r\n7,7,2\r\n8,8,1\r\n7,8,2\r\nDONE\r\nEND\r\n'
  strong_linux=$(printf "$strong_session" | "$linux/pbrain-morvane-strong")
  strong_windows=$(printf "$strong_session" | "$wrapper" "$tmp/unzipped/pbrain-morvane-strong.exe" | tr -d '\r')
  if [ -z "$strong_linux" ] || [ "$strong_linux" != "$strong_windows" ]; then
    fail "the package's pbrain-morvane-strong.exe answers \"$strong_windows\", the Linux one \"$strong_linux\""
  else
    echo "pbrain-morvane-strong.exe of the package answers as the Linux one: $(echo "$strong_linux" | tr '\n' ' ')"
  fi
else
  fail "packaging"
fi

if [ "$failures" -gt 0 ]; then
  echo "Windows: $failures checks failed"
  exit 1
fi
echo "Windows: all checks passed"

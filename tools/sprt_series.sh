#!/usr/bin/env bash
# A match series between two engine builds (or two profiles: the two
# executables, or a build against itself with --info-a / --info-b), played
# pair of games by pair of games with the match runner, until the sequential
# probability ratio test decides (or --games is reached).
#
#   tools/sprt_series.sh [options] ENGINE_A ENGINE_B
#
#   --set "SIZE RULE"   a board size and rule to play; repeat for several, the
#                       pairs then go round them (default: 15 0, 15 1, 15 4,
#                       20 0, 20 1)
#   --turn MS           timeout_turn (500); --match MS timeout_match (0: none)
#   --nodes N           INFO max_node N for both engines
#   --threads N[,M]     INFO thread_num N for both engines, or N for A and M
#                       for B (each game then takes that many cores an engine)
#   --first-mover-names A|B|AB|none
#                       the engines that name colours by the first mover in
#                       their messages (AB, as this engine does by default;
#                       none for builds or settings that call themselves Black)
#   --info-a LINE, --info-b LINE
#                       an extra INFO line for engine A or B ("search_profile 1")
#   --elo0 E0 --elo1 E1 the hypotheses, A's Elo over B's (0 and 20)
#   --alpha A --beta B  the test's error rates (0.05 each)
#   --games N           stop after N games whatever the test says (400)
#   --from K            start from pair K (0), so that a second series plays
#                       the openings after those of a first one
#   --fixed             play --games games, the test only reported
#   --jobs N            pairs played at once (4)
#   --build DIR         where match_runner and sprt are (build/)
#   --keep DIR          keep every pair's runner output in DIR
#
# Each pair is one opening of the set's file (the runner's default set for the
# size and rule) played twice, A as Black and then B as Black; the openings
# are taken in file order and start again from the first when all are played.
# Prints the running figures after every pair, and at the end the figures for
# each set and the engine failures (a failure loses the game and is listed).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sets=()
turn=500
match=0
nodes=0
threads=""
info_a=""
info_b=""
first_mover_names=AB
elo0=0
elo1=20
alpha=0.05
beta=0.05
games=400
from=0
fixed=""
jobs_max=4
build="$root/build"
keep=""
engines=()
while [ $# -gt 0 ]; do
  case "$1" in
    --set) sets+=("$2"); shift 2 ;;
    --turn) turn=$2; shift 2 ;;
    --match) match=$2; shift 2 ;;
    --nodes) nodes=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --info-a) info_a=$2; shift 2 ;;
    --info-b) info_b=$2; shift 2 ;;
    --first-mover-names) first_mover_names=$2; shift 2 ;;
    --elo0) elo0=$2; shift 2 ;;
    --elo1) elo1=$2; shift 2 ;;
    --alpha) alpha=$2; shift 2 ;;
    --beta) beta=$2; shift 2 ;;
    --games) games=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --fixed) fixed=1; shift ;;
    --jobs) jobs_max=$2; shift 2 ;;
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) engines+=("$(realpath -m "$1")"); shift ;;
  esac
done
if [ ${#engines[@]} -ne 2 ]; then
  echo "usage: tools/sprt_series.sh [options] ENGINE_A ENGINE_B" >&2
  exit 2
fi
[ ${#sets[@]} -gt 0 ] || sets=("15 0" "15 1" "15 4" "20 0" "20 1")
openings_dir="$root/../shared/data/openings"

openingCount() {  # SIZE RULE
  local file
  if [ "$2" = 4 ]; then file=renju_26_standard_openings_15x15.txt
  elif [ "$1" = 20 ]; then file=piskvork_openings_20x20.txt
  else file=piskvork_openings_15x15.txt; fi
  grep -cv '^\(#.*\)\?$' "$openings_dir/$file"
}
counts=()
for s in "${sets[@]}"; do
  read -r size rule <<<"$s"
  counts+=("$(openingCount "$size" "$rule")")
done

tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT

extra=()
[ "$nodes" -gt 0 ] && extra+=(--nodes "$nodes")
[ -n "$threads" ] && extra+=(--threads "$threads")
[ -n "$info_a" ] && extra+=(--info-a "$info_a")
[ -n "$info_b" ] && extra+=(--info-b "$info_b")

names=()
[ "$first_mover_names" = none ] || names=(--first-mover-names "$first_mover_names")

# Pair k: set k mod |sets|, that set's opening (k div |sets|) mod count + 1.
playPair() {  # K
  local k=$(($1 + from)) n=${#sets[@]} size rule
  read -r size rule <<<"${sets[$((k % n))]}"
  local count=${counts[$((k % n))]}
  local opening=$(( (k / n) % count + 1 ))
  "$build/match_runner" "${engines[0]}" "${engines[1]}" --size "$size" --rule "$rule" --openings "$opening" \
    --turn "$turn" --match "$match" "${names[@]}" "${extra[@]}" >"$tmp/$k.log" 2>&1 || true
  echo "$((k % n))" >"$tmp/$k.set"
  mv "$tmp/$k.log" "$tmp/$k.done"
}

# A's wins, draws and losses over the finished pairs, of one set or all.
tally() {  # [SET]
  local w=0 d=0 l=0 f
  for f in "$tmp"/*.done; do
    [ -e "$f" ] || continue
    if [ -n "${1:-}" ] && [ "$(cat "${f%.done}.set")" != "$1" ]; then continue; fi
    read -r a b c < <(sed -n 's/^  A wins \([0-9]*\), B wins \([0-9]*\), draws \([0-9]*\).*/\1 \3 \2/p' "$f")
    w=$((w + ${a:-0})); d=$((d + ${b:-0})); l=$((l + ${c:-0}))
  done
  echo "$w $d $l"
}

verdict() { "$build/sprt" --elo0 "$elo0" --elo1 "$elo1" --alpha "$alpha" --beta "$beta" "$@"; }

started=$(date +%s)
next=0
finished=0
result=continue
while :; do
  while [ "$result" = continue ] && [ $((next * 2)) -lt "$games" ] && [ "$(jobs -rp | wc -l)" -lt "$jobs_max" ]; do
    playPair "$next" &
    next=$((next + 1))
  done
  [ "$(jobs -rp | wc -l)" -gt 0 ] || break
  wait -n || true
  done_now=$(find "$tmp" -name '*.done' | wc -l)
  [ "$done_now" -gt "$finished" ] || continue
  finished=$done_now
  # shellcheck disable=SC2046
  out=$(verdict $(tally))
  echo "[$(( $(date +%s) - started )) s] ${out%$'\n'*}"
  [ -n "$fixed" ] || result=${out##*$'\n'}
done

echo "--- per set"
for ((i = 0; i < ${#sets[@]}; i++)); do
  # shellcheck disable=SC2046
  out=$(verdict $(tally "$i"))
  echo "${sets[$i]}: ${out%$'\n'*}"
done
echo "--- engine failures"
cat "$tmp"/*.done | grep -E '^engine [AB]: ' || echo "none"
# shellcheck disable=SC2046
out=$(verdict $(tally))
echo "--- all: ${out%$'\n'*}"
echo "result: ${out##*$'\n'}"
if [ -n "$keep" ]; then mkdir -p "$keep" && cp "$tmp"/*.done "$keep"/; fi

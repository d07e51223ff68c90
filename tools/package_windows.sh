#!/usr/bin/env bash
# Builds the Windows engine and packs it as a tournament entry:
#
#   tools/package_windows.sh [BUILD_DIR]   (default build-windows/)
#
# writes dist/pbrain-morvane-<version>.zip with the two executables (the
# strong one's default search profile is 1) at the top level and
# pbrain-morvane.txt, a short description: name, version, rules and board
# sizes, and the fields of the ABOUT reply. The name, version, author and
# rules come from protocol/version.h, the one place the ABOUT reply takes
# them from. MORVANE_SKIP_BUILD=1 packs what BUILD_DIR already holds.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
executables=(pbrain-morvane.exe pbrain-morvane-strong.exe)

[ -n "${MORVANE_SKIP_BUILD:-}" ] || "$root/tools/build_windows.sh" "$build" "${executables[@]%.exe}" >/dev/null

field() { sed -n "s/^#define ENGINE_$1 \"\(.*\)\"\$/\1/p" "$root/protocol/version.h"; }
name=$(field NAME)
version=$(field VERSION)
author=$(field AUTHOR)
country=$(field COUNTRY)
rules=$(field RULES)
if [ -z "$name" ] || [ -z "$version" ]; then
  echo "no ENGINE_NAME or ENGINE_VERSION in protocol/version.h" >&2
  exit 1
fi

command -v zip >/dev/null || { echo "zip not found: apt-get install zip" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for exe in "${executables[@]}"; do cp "$build/$exe" "$stage/"; done
# CR LF: the file is read on Windows.
sed 's/$/\r/' >"$stage/pbrain-morvane.txt" <<TEXT
$name $version, a Gomoku and Renju brain for the Gomocup protocol.

Executables: ${executables[*]} (64-bit Windows console programs, statically linked).
pbrain-morvane-strong.exe is the same engine with the strong search profile as
its default (INFO search_profile 1); pbrain-morvane.exe starts with profile 0.
Board sizes: 15 x 15 and 20 x 20.
Rules: free-style (INFO rule 0), exact five (INFO rule 1), Renju on 15 x 15 (INFO rule 4),
caro (INFO rule 8: five or more wins, a five blocked at both ends by the opponent's stones does not)
and caro with exact five (INFO rule 9).
ABOUT: name="$name", version="$version", author="$author", country="$country", rules="$rules"
TEXT

mkdir -p "$root/dist"
zip_path="$root/dist/pbrain-morvane-$version.zip"
rm -f "$zip_path"
# -j: every file at the top level; -X: no Unix owner or time extras.
(cd "$stage" && zip -q -X -j "$zip_path" "${executables[@]}" pbrain-morvane.txt)
echo "$zip_path"

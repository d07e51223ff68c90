#!/bin/sh
# Runs the Windows engine under Wine as an engine path that the match runner
# (or the protocol tests, through MORVANE_ENGINE) can exec like the Linux
# binary: standard input and output go straight to the engine.
#
#   tools/wine_engine.sh [EXE]
#
# EXE: the executable; else $MORVANE_WINDOWS_ENGINE; else
# build-windows/pbrain-morvane.exe of this repository.
#
# Wine writes its own messages to standard error, and the match runner fails
# an engine that writes there, so standard error goes to the file named by
# $MORVANE_WINE_STDERR (appended; /dev/null when unset). That file holds the
# engine's own standard error too: tools/test_windows.sh collects it and fails
# on any line that is not Wine's. WINEDEBUG=-all keeps Wine's debug channels
# quiet; WINEPREFIX is the caller's (the test makes a temporary one).
here=$(dirname "$0")
exe=${1:-${MORVANE_WINDOWS_ENGINE:-$here/../build-windows/pbrain-morvane.exe}}
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
WINEDEBUG=-all
export WINEDEBUG
# $MORVANE_WINE_PEAK names a folder: a watcher writes the peak resident
# memory of the engine's process there (file <pid>, VmHWM in kB) every 0.1 s
# until it ends. After the exec below this shell's process is the engine's.
if [ -n "${MORVANE_WINE_PEAK:-}" ]; then
  engine=$$
  (while [ -r "/proc/$engine/status" ]; do
    grep VmHWM "/proc/$engine/status" >"$MORVANE_WINE_PEAK/$engine.new" && mv "$MORVANE_WINE_PEAK/$engine.new" "$MORVANE_WINE_PEAK/$engine"
    sleep 0.1
  done) </dev/null >/dev/null 2>&1 &
fi
exec "$wine" "$exe" 2>>"${MORVANE_WINE_STDERR:-/dev/null}"

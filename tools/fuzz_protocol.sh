#!/bin/sh
# The protocol fuzz target for the given number of seconds (60 by default):
#   tools/fuzz_protocol.sh [SECONDS] [extra libFuzzer options...]
exec "$(dirname "$0")/fuzz_target.sh" protocol_fuzz "$@"

#!/bin/sh
# Runs the engine ENGINE with the threat searches as first built (INFO
# sound_threats 0 before anything the manager sends), for matches against
# the default:
#
#   tools/first_threat_searches.sh ENGINE
{ printf 'INFO sound_threats 0\n'; exec cat; } | exec "$1"

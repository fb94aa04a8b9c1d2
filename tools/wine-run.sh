#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARG...]: runs one Windows program under Wine in
# the Wine prefix PREFIX (the build folder's own), setting the prefix up on
# first use. Mono and Gecko stay off (no installer prompts), and so does
# Wine's debug output.
#
# The program's output goes through files, not straight to the caller: Wine
# hands a program's standard handles on to the service processes it starts
# (wineserver, services.exe, ...), which outlive the program by seconds or
# for good (a persistent server), and whoever reads a pipe they hold (ctest)
# would wait for them.
set -eu
WINEPREFIX=$1
shift
export WINEPREFIX WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
[ -f "$WINEPREFIX/.vantrelix-ready" ] || "$(dirname "$0")/wine-prefix.sh" boot "$WINEPREFIX"

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
wine "$@" >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit "$status"

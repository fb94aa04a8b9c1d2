#!/usr/bin/env bash
# vantrelix.exe under Wine, ended with TerminateProcess (taskkill /f) while
# its tunnel runs: the tunnel goes with it, through the job object the
# launcher puts it in. The tunnel is a stand-in stunnel-3.8.exe beside the
# program that only sleeps; the panel starts it by itself (Autostart).
# Usage: kill_e2e.sh vantrelix.exe STAND_IN.exe WINEPREFIX
set -uo pipefail
program=$1 standin=$2
export WINEPREFIX=$3 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
run=$(mktemp -d)
RUN_TAG=$(basename "$run")
launched='' manager=''
cleanup() {
  [ -n "$launched" ] && kill "$launched" 2>/dev/null
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  pkill -KILL -f -- "$(basename "$run").*(vantrelix|stunnel-3.8).exe" 2>/dev/null
  rm -rf "$run"
}
trap cleanup EXIT

# until SECONDS COMMAND...: true once COMMAND succeeds within SECONDS.
# shellcheck source=SCRIPTDIR/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

# A window manager activates the panel as it shows (the autostart waits for
# that); ctest's X server (xvfb-run) has none of its own.
openbox >/dev/null 2>&1 &
manager=$!

until_true 20 gone stunnel-3.8.exe || { echo "FAIL a tunnel of another run is still there"; exit 1; }
cp "$program" "$run/vantrelix.exe"
cp "$standin" "$run/stunnel-3.8.exe"
printf '[Main]\r\nAutostart=YES\r\nServer=irc.example.net\r\nPort=6697\r\n[End]\r\n' >"$run/Vantrel.ini"
(cd "$run" && EXECFILE_HELPER_SLEEP_MS=600000 exec wine "$run/vantrelix.exe" >"$run/out" 2>&1) &
launched=$!

until_true 60 xdotool search --onlyvisible --classname vantrelix.exe >/dev/null
until_true 5 running stunnel-3.8.exe || activate_panel
if ! until_true 60 running stunnel-3.8.exe; then
  echo "FAIL the panel did not start its tunnel by itself"
  cat "$run/out"
  exit 1
fi
echo "ok   the tunnel runs"
wine taskkill /f /im vantrelix.exe >/dev/null 2>&1
until_true 30 gone vantrelix.exe || { echo "FAIL taskkill did not end vantrelix.exe"; exit 1; }
echo "ok   vantrelix.exe was ended with TerminateProcess"
if ! until_true 30 gone stunnel-3.8.exe; then
  echo "FAIL the tunnel outlived vantrelix.exe"
  exit 1
fi
echo "ok   the tunnel went with it"
echo "3 passed, 0 failed"

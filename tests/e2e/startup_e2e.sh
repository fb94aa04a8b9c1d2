#!/usr/bin/env bash
# The program's start, end to end in a private X session with a tray:
#  - SIGTERM while the start-up's error box is up (a server count that is no
#    number) ends the program through its own end: status 0, the main keys
#    saved, the box gone;
#  - one instance per folder whatever the runtime folder: XDG_RUNTIME_DIR
#    naming a missing folder (which appears after the first start), and
#    XDG_RUNTIME_DIR unset with /tmp/vantrelix-UID made first by another user
#    (the program runs as nobody, headless, and root makes the folder); each
#    time a second start ends with status 0 without touching Vantrel.ini or
#    starting a tunnel;
#  - two starts in one folder at once, both given SIGTERM at once: the
#    settings file comes out as one instance's end makes it, byte for byte;
#  - a folder that cannot be locked (here: not readable by the user): the
#    program says why on stderr and ends with status 1, touching nothing.
# Usage: startup_e2e.sh PATH/TO/vantrelix [SCREENSHOT-DIR]
set -uo pipefail
program=$1
shots=${2:-}
# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "$0")/panel_lib.sh"
trap 'xs_cleanup; cleanup_outside' EXIT
cleanup_outside() { :; }

snapshot() { (cd "$1" && find . -type f -printf '%p %s\n' | sort && sha256sum Vantrel.ini); }
# second_start DIR ENV...: a second program in DIR with ENV; sets second_rc.
second_start() {
  local dir=$1
  shift
  (cd "$dir" && exec env "$@" timeout 15 ./vantrelix) >>"$XS_DIR/second.out" 2>&1
  second_rc=$?
}
# start_with ENV...: start_program with ENV; sets app_pid.
start_with() {
  (cd "$run" && exec env "$@" ./vantrelix) >"$run/out" 2>&1 &
  app_pid=$!
  xs_track "$app_pid"
}

xs_start 800x600 || exit 1

# ---- SIGTERM while the start-up's error box is up
make_run
crlf_lines '[Main]' 'Server=irc.oftc.net' 'Port=6697' 'Servers=abc' '[End]' >"$run/Vantrel.ini"
start_program "" --no-tray
box=$(xs_wait_window --name '^Vantrelix$' 10) || fail "no error box for Servers=abc"
sleep 0.5
shot startup-error-box.png
kill -TERM "$app_pid"
ended_with_zero "SIGTERM during the start-up's error box"
grep -q $'^Autostart=NO\r$' "$run/Vantrel.ini" || fail "the settings were not saved: $(cat -A "$run/Vantrel.ini")"
grep -q $'^Server=irc.oftc.net\r$' "$run/Vantrel.ini" || fail "Server not kept"
echo "ok   SIGTERM while the start-up's error box is up: status 0, the settings saved"

# ---- one instance per folder, whatever the runtime folder
# lock_holds LABEL ENV...: a first start and a second one with ENV.
lock_holds() {
  local label=$1 before
  shift
  make_run
  crlf_lines '[Main]' 'Autostart=YES' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
  start_with "$@"
  _xs_retry 10 tunnels_started 1 || fail "$label: the first start did not autostart its tunnel"
  xs_track "$(last_tunnel_pid)"
  # The missing runtime folder appears meanwhile, as Qt makes it.
  [ -z "${appears:-}" ] || mkdir -p -m 700 "$appears"
  sleep 0.5
  before=$(snapshot "$run")
  second_start "$run" "$@"
  [ "$second_rc" = 0 ] || fail "$label: the second start ended with status $second_rc"
  [ "$(snapshot "$run")" = "$before" ] || fail "$label: the second start changed the folder"
  [ "$(tunnel_count)" = 1 ] || fail "$label: the second start started a tunnel"
  kill -0 "$app_pid" || fail "$label: the first instance ended"
  kill -TERM "$app_pid"
  ended_with_zero "$label: SIGTERM"
  echo "ok   $label: one instance"
}
appears=$XS_DIR/missing-runtime
lock_holds "XDG_RUNTIME_DIR names a missing folder" XDG_RUNTIME_DIR="$appears"
appears=

# A folder outside $XS_DIR (which only root may enter) for runs as nobody,
# with a copy of the program and of the leak suppressions.
outside=$(mktemp -d /tmp/vantrelix-startup.XXXXXX)
cleanup_outside() { rm -rf "$outside"; }
chmod 755 "$outside"
cp "$program" "$outside/vantrelix"
cp "$(dirname "$0")/../lsan.supp" "$outside/lsan.supp"
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups -- env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM
           HOME="$outside" LSAN_OPTIONS="suppressions=$outside/lsan.supp:print_suppressions=0")

# XDG_RUNTIME_DIR unset and /tmp/vantrelix-UID (nobody's UID) made by root
# first; both starts run as nobody, headless. The folder is put back after.
nobody_tmp=/tmp/vantrelix-$(id -u nobody)
made_tmp=
[ -e "$nobody_tmp" ] || { mkdir -m 700 "$nobody_tmp" && made_tmp=1; }
tmp_owner=$(stat -c %u "$nobody_tmp")
chown 0 "$nobody_tmp"
put_back_tmp() { chown "$tmp_owner" "$nobody_tmp"; [ -z "$made_tmp" ] || rmdir "$nobody_tmp"; }
run=$outside/run
mkdir "$run"
cp "$outside/vantrelix" "$run/vantrelix"
printf '#!/bin/sh\necho "pid $$" >>"%s/args"\nexec sleep 600\n' "$run" >"$run/stunnel-3.8.exe"
chmod 755 "$run/stunnel-3.8.exe"
crlf_lines '[Main]' 'Autostart=YES' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
chown -R nobody:nogroup "$run"
(cd "$run" && exec "${as_nobody[@]}" QT_QPA_PLATFORM=offscreen ./vantrelix) >"$outside/first.out" 2>&1 &
app_pid=$!
xs_track "$app_pid"
_xs_retry 10 tunnels_started 1 || { put_back_tmp; fail "as nobody: the first start did not autostart its tunnel"; }
xs_track "$(last_tunnel_pid)"
sleep 0.5
before=$(snapshot "$run")
(cd "$run" && exec "${as_nobody[@]}" QT_QPA_PLATFORM=offscreen timeout 15 ./vantrelix) >"$outside/second.out" 2>&1
second_rc=$?
put_back_tmp
[ "$second_rc" = 0 ] || fail "/tmp/vantrelix-UID made by another user: the second start ended with status $second_rc"
[ "$(snapshot "$run")" = "$before" ] || fail "/tmp/vantrelix-UID made by another user: the second start changed the folder"
[ "$(tunnel_count)" = 1 ] || fail "/tmp/vantrelix-UID made by another user: the second start started a tunnel"
kill -TERM "$app_pid"
ended_with_zero "/tmp/vantrelix-UID made by another user: SIGTERM"
echo "ok   /tmp/vantrelix-UID made by another user: one instance"

# ---- two starts at once in one folder, both ended at once
# A file large enough that a save moves blocks for a while: Autostart=1 is
# saved as NO, one byte longer.
big_file() {
  {
    crlf_lines '[Main]' 'Autostart=1' 'Server=irc.example.net' 'Port=6697' 'Servers=60000'
    seq 1 60000 | awk '{ printf "Server%d=irc%d.example.net:6697*Network number %d\r\n", $1, $1, $1 }'
    crlf_lines '[End]'
  } >"$1"
}
# One instance alone, ended by SIGTERM: what the file must come out as.
make_run
big_file "$run/Vantrel.ini"
start_program 20 --no-tray
kill -TERM "$app_pid"
ended_with_zero "the reference run"
cp "$run/Vantrel.ini" "$XS_DIR/expected.ini"
make_run
big_file "$run/Vantrel.ini"
missing=$XS_DIR/missing-runtime-2
(cd "$run" && exec env XDG_RUNTIME_DIR="$missing" ./vantrelix) >"$run/out1" 2>&1 &
pid1=$!
xs_track "$pid1"
xs_wait_window --name "$PANEL" 20 >/dev/null || fail "two at once: no panel"
mkdir -p -m 700 "$missing" # unless Qt made it already
(cd "$run" && exec env XDG_RUNTIME_DIR="$missing" ./vantrelix) >"$run/out2" 2>&1 &
pid2=$!
xs_track "$pid2"
# The second either ends at once or, as before, runs beside the first.
for _ in $(seq 50); do
  kill -0 "$pid2" 2>/dev/null || break
  [ "$(xdotool search --onlyvisible --name "$PANEL" 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.1
done
kill -TERM "$pid1" "$pid2" 2>/dev/null
wait_exit "$pid1" || fail "two at once: the first did not end"
wait_exit "$pid2" || fail "two at once: the second did not end"
cmp -s "$run/Vantrel.ini" "$XS_DIR/expected.ini" ||
  fail "two at once: the settings file differs from one instance's end: $(cmp "$run/Vantrel.ini" "$XS_DIR/expected.ini")"
echo "ok   two starts at once, SIGTERM to both: the file is one instance's end"

# ---- a folder that cannot be locked
mkdir -m 711 "$outside/settings" # nobody may enter it, not read it
printf '%s\r\n' '[Main]' 'Server=irc.example.net' '[End]' >"$outside/settings/Vantrel.ini"
chmod 666 "$outside/settings/Vantrel.ini"
before=$(sha256sum "$outside/settings/Vantrel.ini")
(cd "$outside/settings" && exec "${as_nobody[@]}" TMPDIR="$outside" timeout 15 "$outside/vantrelix") \
  >"$outside/out" 2>&1
rc=$?
out=$(cat "$outside/out")
after=$(sha256sum "$outside/settings/Vantrel.ini")
[ "$rc" = 1 ] || fail "an unlockable folder: status $rc: $out"
grep -q 'cannot be locked (Permission denied)' <<<"$out" || fail "an unlockable folder: no reason given: $out"
[ "$before" = "$after" ] || fail "an unlockable folder: Vantrel.ini was changed"
echo "ok   a folder that cannot be locked: the reason on stderr, status 1"

echo "all checks passed"

#!/usr/bin/env bash
# One Vantrelix per settings folder, in a private X session with a tray and a
# stand-in tunnel that records its starts:
#  - a second start in the folder of a running instance (whose autostart hid
#    its panel) brings that panel forward and ends with status 0, without
#    touching Vantrel.ini, adding a file or starting a tunnel; so does a start
#    through a link to the folder;
#  - an instance in another folder starts normally beside it;
#  - after the first instance was killed (SIGKILL), a start in its folder
#    starts normally;
#  - started from the menu (vantrelix-launch), the program runs in
#    $XDG_CONFIG_HOME/vantrelix and keeps Vantrel.ini there; a second menu
#    start brings that instance's panel forward.
# Usage: single_instance_e2e.sh PATH/TO/vantrelix [SCREENSHOT-DIR]
set -uo pipefail
program=$1
shots=${2:-}
# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "$0")/panel_lib.sh"
trap xs_cleanup EXIT

# The folder's files with their sizes, times and checksums.
snapshot() {
  (cd "$1" && find . -type f -printf '%p %s %T@\n' | sort && sha256sum Vantrel.ini)
}
# Visible panels of one process.
panel_of() { xdotool search --all --onlyvisible --pid "$1" --name "$PANEL" 2>/dev/null | head -n 1; }
panel_shown() { [ -n "$(panel_of "$1")" ]; }
panel_gone() { ! panel_shown "$1"; }
# second_start DIR: a second program in DIR; sets second_rc (124: it did not end).
second_start() {
  (cd "$1" && exec timeout 15 ./vantrelix) >>"$XS_DIR/second.out" 2>&1
  second_rc=$?
}

xs_start 800x600 || exit 1

# ---- the first instance: autostart, so its panel hides and one tunnel runs
make_run
first=$run
printf '%s\r\n' "[Main]" "Autostart=YES" "Server=irc.example.net" "Port=6697" "[End]" >"$first/Vantrel.ini"
start_program
first_pid=$app_pid
_xs_retry 10 tunnels_started 1 || fail "the autostart did not start the tunnel"
xs_track "$(last_tunnel_pid)" # it outlives a killed program
_xs_retry 10 panel_hidden || fail "the autostart did not hide the panel"
sleep 0.5
before=$(snapshot "$first")

# ---- a second start in the same folder
second_start "$first"
[ "$second_rc" = 0 ] || fail "the second instance ended with status $second_rc"
_xs_retry 5 panel_shown "$first_pid" || fail "the second start did not bring the panel forward"
echo "ok   a second start brings the panel forward and ends with status 0"
shot single-instance-panel.png
sleep 0.5
[ "$(snapshot "$first")" = "$before" ] || fail "the second start changed the folder: $(snapshot "$first")"
[ "$(tunnel_count)" = 1 ] || fail "the second start started a tunnel"
kill -0 "$(last_tunnel_pid)" || fail "the first instance's tunnel ended"
echo "ok   it touched no file and started no tunnel"

# ---- again through a link to the folder, with the panel hidden once more
panel=$(panel_of "$first_pid")
click_panel 207 75 # the Hide button: Panel1 190,64 + SpeedButton5 3,3 (28 x 17)
_xs_retry 5 panel_hidden || fail "the Hide button did not hide the panel"
ln -s "$first" "$XS_DIR/link"
second_start "$XS_DIR/link"
[ "$second_rc" = 0 ] || fail "the start through a link ended with status $second_rc"
_xs_retry 5 panel_shown "$first_pid" || fail "the start through a link did not bring the panel forward"
if [ "$(snapshot "$first")" != "$before" ] || [ "$(tunnel_count)" != 1 ]; then
  fail "the start through a link changed the folder or started a tunnel"
fi
echo "ok   a link to the folder is the same folder"

# ---- another folder: a second program that starts normally
make_run
start_program 15
other_pid=$app_pid
_xs_retry 10 panel_shown "$other_pid" || fail "the instance in another folder shows no panel"
sleep 1
kill -0 "$other_pid" || fail "the instance in another folder ended"
[ -f "$run/Vantrel.ini" ] || fail "the instance in another folder did not create its Vantrel.ini"
kill -0 "$first_pid" || fail "the first instance ended"
echo "ok   an instance in another folder starts normally"

# ---- the first instance killed: a new start in its folder is the first again
kill -KILL "$first_pid" 2>/dev/null
wait_exit "$first_pid" || fail "SIGKILL did not end the first instance"
wait "$first_pid" 2>/dev/null
run=$first
start_program
_xs_retry 10 tunnels_started 2 || fail "the start after SIGKILL did not autostart its tunnel"
xs_track "$(last_tunnel_pid)"
kill -0 "$app_pid" || fail "the start after SIGKILL ended"
echo "ok   after a SIGKILL the folder's next start is the first again"

# ---- two starts from the menu, from another current folder; the panels
# of the instances before go first, so that no panel covers the new one
kill -TERM "$other_pid" "$app_pid"
wait_exit "$other_pid" || fail "SIGTERM did not end the instance in another folder"
wait_exit "$app_pid" || fail "SIGTERM did not end the first folder's instance"
make_run
cp "$(dirname "$0")/../../app/vantrelix-launch" "$run/vantrelix-launch"
config=$XS_DIR/config
# Settings already in the menu's folder: the autostart hides the panel.
mkdir -p "$config/vantrelix"
printf '%s\r\n' "[Main]" "Autostart=YES" "Server=irc.example.net" "[End]" >"$config/vantrelix/Vantrel.ini"
(cd / && XDG_CONFIG_HOME=$config exec "$run/vantrelix-launch") >"$XS_DIR/menu.out" 2>&1 &
menu_pid=$!
xs_track "$menu_pid"
_xs_retry 10 tunnels_started 1 || fail "the menu start did not autostart its tunnel"
xs_track "$(last_tunnel_pid)"
[ "$(readlink "/proc/$menu_pid/cwd")" = "$config/vantrelix" ] ||
  fail "the menu start runs in $(readlink "/proc/$menu_pid/cwd")"
_xs_retry 10 panel_gone "$menu_pid" || fail "the menu start's autostart did not hide the panel"
[ ! -e /Vantrel.ini ] || fail "a Vantrel.ini landed in /"
(cd / && XDG_CONFIG_HOME=$config exec timeout 15 "$run/vantrelix-launch") >>"$XS_DIR/menu.out" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "the second menu start ended with status $rc"
_xs_retry 5 panel_shown "$menu_pid" || fail "the second menu start did not bring the panel forward"
[ "$(tunnel_count)" = 1 ] || fail "the second menu start started a tunnel"
echo "ok   menu starts run in \$XDG_CONFIG_HOME/vantrelix, one instance"

echo "all checks passed"

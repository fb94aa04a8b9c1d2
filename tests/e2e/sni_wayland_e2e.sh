#!/usr/bin/env bash
# The tray on Wayland: sway (headless) with waybar's tray, Vantrelix as a
# Wayland client, driven over D-Bus the way the bar drives it, in a private
# D-Bus session. The panel's visibility is read from sway's window tree.
#  run 1, waybar comes late: Vantrelix starts with Autostart and no
#    notification area, starts the tunnel but keeps its panel, with the note;
#    once waybar is up the item registers and the held-back hide is done;
#  run 2, waybar is there: the item registers with the tooltip "Vantrel NOT
#    running"; one Activate changes nothing; two within the double-click
#    interval toggle the panel once; the exported menu's Start Service starts
#    the tunnel and the tooltip follows; its Exit ends the program with status
#    0, writes the settings and leaves no tunnel;
#  run 3, a notification service (a stand-in that records the calls) beside
#    waybar: a tunnel that cannot be started is told once, through
#    org.freedesktop.Notifications.
# Usage: sni_wayland_e2e.sh PATH/TO/vantrelix [SCREENSHOT-DIR]
set -uo pipefail
# shellcheck source=SCRIPTDIR/xsession.sh
source "$(dirname "$0")/xsession.sh"
xs_own_bus "$0" "$@"
program=$1
shots=${2:-}
# shellcheck source=SCRIPTDIR/sway_session.sh
source "$(dirname "$0")/sway_session.sh"
trap xs_cleanup EXIT

# Waits past the double-click interval (400 ms), so the next click is a first one.
past_double_click() { sleep 0.8; }
# A double click as the bar reports it: two activations 60 ms apart.
double_activate() { sni_activate && sleep 0.06 && sni_activate; }
panel_gone() { ! sway_panel_shown; }
wait_panel_shown() { _xs_retry 5 sway_panel_shown; }
wait_panel_gone() { _xs_retry 5 panel_gone; }

sway_start 800x600 || exit 1

# ---- run 1: no notification area at start, then waybar comes
make_run
crlf_lines '[Main]' 'Autostart=YES' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
start_program "" --no-tray
xs_wait_line "$run/args" '^arg irc.example.net:6697$' 10 || fail "run 1: autostart did not start the tunnel"
wait_panel_shown || fail "run 1: the panel hid without a notification area"
_xs_retry 5 test "$(sway_panel_size)" = 346x124 || fail "run 1: no note in the panel ($(sway_panel_size))"
shot sni-wayland-no-tray.png
waybar_start || fail "no waybar"
sni_wait_item 10 || fail "run 1: the item did not register with waybar"
wait_panel_gone || fail "run 1: the held-back hide was not done"
[ "$(tunnel_count)" = 1 ] || fail "run 1: the tunnel was started again"
double_activate
wait_panel_shown || fail "run 1: a double activation did not show the panel"
_xs_retry 5 test "$(sway_panel_size)" = 346x108 || fail "run 1: the note stayed ($(sway_panel_size))"
tunnel=$(last_tunnel_pid)
kill -TERM "$app_pid"
ended_with_zero "run 1: SIGTERM"
tunnel_gone "$tunnel" || fail "run 1: a tunnel outlived the program"
sni_wait_no_item || fail "run 1: the item stayed registered"
echo "run 1 ok"

# ---- run 2: waybar is there from the start
make_run
crlf_lines '[Main]' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
start_program
wait_panel_shown || fail "run 2: no panel"
[ "$(sway_panel_size)" = 346x108 ] || fail "run 2: panel size $(sway_panel_size)"
echo "item: $(sni_items)"
[ "$(sni_tooltip)" = "Vantrel NOT running" ] || fail "run 2: tooltip $(sni_tooltip)"
sleep 0.5
shot sni-wayland-icon.png

# One activation is a single click: the panel has no OnClick.
sni_activate
past_double_click
sway_panel_shown || fail "run 2: a single activation hid the panel"

# Two within the interval: one toggle each time, never two.
double_activate
wait_panel_gone || fail "run 2: a double activation did not hide the panel"
past_double_click
panel_gone || fail "run 2: the double activation toggled the panel twice"
double_activate
wait_panel_shown || fail "run 2: a double activation did not show the panel"
past_double_click
sway_panel_shown || fail "run 2: the second double activation toggled the panel twice"

# The exported menu: Start Service starts the tunnel and the tooltip follows.
sni_menu_shows "Start Service" || fail "run 2: menu $(sni_menu_layout | tr '\n' '|')"
sni_menu_click "Start Service" || fail "run 2: no Start Service"
xs_wait_line "$run/args" '^arg irc.example.net:6697$' 5 || fail "run 2: Start Service did not start the tunnel"
sni_wait_tooltip '^SSL RUNNING @irc.example.net$' || fail "run 2: tooltip $(sni_tooltip)"
sni_menu_shows "Stop Service" || fail "run 2: menu $(sni_menu_layout | tr '\n' '|')"
tunnel=$(last_tunnel_pid)

# Exit: status 0, the settings written, no tunnel left.
sni_menu_click Exit || fail "run 2: no Exit"
ended_with_zero "run 2: the menu's Exit"
tunnel_gone "$tunnel" || fail "run 2: a tunnel outlived Exit"
grep -q $'^Autostart=NO\r$' "$run/Vantrel.ini" || fail "run 2: Exit did not write the settings"
grep -q $'^ServiceBind=127.0.0.1\r$' "$run/Vantrel.ini" || fail "run 2: Exit did not write the settings"
echo "run 2 ok"

# ---- run 3: a notification service beside waybar; no tunnel program in the folder
notes_start || fail "no stand-in notification service"
told_by_service "run 3" sni-wayland-notified.png
echo "run 3 ok"
echo PASS

#!/usr/bin/env bash
# No notification area, then an XEmbed tray (trayer) that comes late and goes,
# with the real program in a private X session without D-Bus:
#  - with Autostart and no tray the tunnel starts but the panel stays, with
#    the note saying why, also after its Hide button;
#  - when trayer comes the icon docks and the held-back hide is done; a double
#    click shows the panel without the note;
#  - when the tray goes while the panel is hidden, the panel comes back with
#    the note; Exit still ends the program with status 0.
# Then trayer on a session bus, as most trayer users have it, with a tunnel
# program missing: the icon still docks in trayer; with no notification
# service Qt's balloon beside the icon tells that the tunnel cannot be started;
# with one (a stand-in that records the calls) it is told once, through
# org.freedesktop.Notifications, and no balloon comes.
# Usage: tray_late_e2e.sh PATH/TO/vantrelix [SCREENSHOT-DIR]
set -uo pipefail
# shellcheck source=SCRIPTDIR/xsession.sh
source "$(dirname "$0")/xsession.sh"
xs_own_bus "$0" "$@"
program=$1
shots=${2:-}
# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "$0")/panel_lib.sh"
trap xs_cleanup EXIT

xs_start_x 800x600 || exit 1
# No D-Bus session at first: the XEmbed tray is the only way to a notification area.
bus=$DBUS_SESSION_BUS_ADDRESS
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER

make_run
crlf_lines '[Main]' 'Autostart=YES' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
start_program 15 --no-tray
xs_wait_line "$run/args" '^arg irc.example.net:6697$' 5 || fail "autostart did not start the tunnel"
sleep 0.5
[ "$(panel_size)" = 346x124 ] || fail "no note in the panel ($(panel_size))"
panel_hidden && fail "the panel hid without a notification area"
click_panel "${HIDE_BUTTON[@]}"
sleep 0.5
panel_hidden && fail "Hide hid the panel without a notification area"
shot tray-late-none.png

# The tray comes: the icon docks and the panel hides as it was asked to.
xs_start_trayer || fail "no trayer"
tray_icon=$(find_tray_icon 5) || fail "the icon did not dock in the late tray"
xs_wait_gone "$panel" 5 || fail "the held-back hide was not done"
[ "$(tunnel_count)" = 1 ] || fail "the tunnel was started again"
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "a double click did not show the panel"
sleep 0.3
[ "$(panel_size)" = 346x108 ] || fail "the note stayed ($(panel_size))"
shot tray-late-docked.png

# The tray goes while the panel is hidden: the panel comes back, with the note.
xs_dblclick "$tray_icon"
xs_wait_gone "$panel" 5 || fail "a double click did not hide the panel"
xs_stop "$XS_TRAYER_PID"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "the panel did not come back when the tray went"
_xs_retry 5 test "$(panel_size)" = 346x124 || fail "no note after the tray went ($(panel_size))"
shot tray-late-gone.png
tunnel=$(last_tunnel_pid)
click_panel "${EXIT_BUTTON[@]}"
ended_with_zero "Exit"
tunnel_gone "$tunnel" || fail "a tunnel outlived Exit"
echo "late tray ok"

# ---- trayer on a session bus; no tunnel program beside the program
export DBUS_SESSION_BUS_ADDRESS=$bus
xs_start_trayer || fail "no trayer"
xdotool mousemove 10 590 # off the icon: its tooltip is no balloon
# No notification service on the bus: the balloon beside the icon tells it.
start_with_no_tunnel
_xs_retry 5 balloon_shown || fail "no balloon without a notification service"
shot tray-late-balloon.png
kill -TERM "$app_pid"
ended_with_zero "SIGTERM after the balloon"
# A notification service: it is told there, once, and no balloon comes.
notes_start || fail "no stand-in notification service"
told_by_service "service" tray-late-notified.png
echo PASS

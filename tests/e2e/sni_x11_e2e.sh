#!/usr/bin/env bash
# The tray on X11 through a StatusNotifierItem host: Xfce's panel with its
# systray, clicked with xdotool on the real icon, in a private D-Bus session.
#  run 1, the panel comes late: Vantrelix starts with Autostart and no
#    notification area, starts the tunnel but keeps its panel (with the note
#    saying why, also after its Hide button); once the panel is up the icon
#    registers and the held-back hide is done;
#  run 2, the panel is there: the icon appears with the tooltip "Vantrel NOT
#    running"; a single click changes nothing (no OnClick); two clicks within
#    the double-click interval toggle the panel once; the menu the panel draws
#    starts the tunnel and the tooltip follows; its Exit ends the program with
#    status 0, writes the settings and leaves no tunnel;
#  run 3, a notification service (a stand-in that records the calls) beside
#    the panel: a tunnel that cannot be started is told once, through
#    org.freedesktop.Notifications, and no balloon of Qt's comes with it.
# Usage: sni_x11_e2e.sh PATH/TO/vantrelix [SCREENSHOT-DIR]
set -uo pipefail
# shellcheck source=SCRIPTDIR/xsession.sh
source "$(dirname "$0")/xsession.sh"
xs_own_bus "$0" "$@"
program=$1
shots=${2:-}
# shellcheck source=SCRIPTDIR/xfce_session.sh
source "$(dirname "$0")/xfce_session.sh"
trap xs_cleanup EXIT

# Waits past the double-click interval (400 ms), so the next click is a first one.
past_double_click() { sleep 0.8; }
panel_shown() { ! panel_hidden; }

xs_start_x 800x600 || exit 1

# ---- run 1: no notification area at start, then the panel comes
make_run
crlf_lines '[Main]' 'Autostart=YES' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
start_program 15 --no-tray
xs_wait_line "$run/args" '^arg irc.example.net:6697$' 5 || fail "run 1: autostart did not start the tunnel"
sleep 0.5
[ "$(panel_size)" = 346x124 ] || fail "run 1: no note in the panel ($(panel_size))"
panel_shown || fail "run 1: the panel hid without a notification area"
shot sni-x11-no-tray.png
click_panel "${HIDE_BUTTON[@]}"
sleep 0.5
panel_shown || fail "run 1: Hide hid the panel without a notification area"
xfce_start_panel || fail "no xfce4-panel"
tray_icon=$(find_tray_icon 10) || fail "run 1: the icon did not come with the panel"
xs_wait_gone "$panel" 5 || fail "run 1: the held-back hide was not done"
[ "$(tunnel_count)" = 1 ] || fail "run 1: the tunnel was started again"
sni_wait_tooltip '^SSL RUNNING @irc.example.net$' || fail "run 1: tooltip $(sni_tooltip)"
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "run 1: a double click did not show the panel"
sleep 0.3
[ "$(panel_size)" = 346x108 ] || fail "run 1: the note stayed ($(panel_size))"
shot sni-x11-late.png
tunnel=$(last_tunnel_pid)
kill -TERM "$app_pid"
ended_with_zero "run 1: SIGTERM"
tunnel_gone "$tunnel" || fail "run 1: a tunnel outlived the program"
sni_wait_no_item || fail "run 1: the item stayed registered"
echo "run 1 ok"

# ---- run 2: the panel is there from the start
make_run
crlf_lines '[Main]' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
start_program 15
[ "$(panel_size)" = 346x108 ] || fail "run 2: panel size $(panel_size)"
[ "$(sni_tooltip)" = "Vantrel NOT running" ] || fail "run 2: tooltip $(sni_tooltip)"
sleep 0.5
shot sni-x11-icon.png

# A single click: the panel has no OnClick, so nothing changes.
xs_click "$tray_icon"
past_double_click
panel_shown || fail "run 2: a single click hid the panel"

# Two clicks within the interval: one toggle each time, never two.
xs_dblclick "$tray_icon"
xs_wait_gone "$panel" 5 || fail "run 2: a double click did not hide the panel"
past_double_click
panel_hidden || fail "run 2: the double click toggled the panel twice"
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "run 2: a double click did not show the panel"
past_double_click
panel_shown || fail "run 2: the second double click toggled the panel twice"

# The menu the panel draws: Start Service (its first item) starts the tunnel.
xs_click "$tray_icon" 3
xfce_wait_menu || fail "run 2: no tray menu"
shot sni-x11-menu.png
xdotool key --clearmodifiers Down Return
xs_wait_line "$run/args" '^arg irc.example.net:6697$' 5 || fail "run 2: Start Service did not start the tunnel"
sni_wait_tooltip '^SSL RUNNING @irc.example.net$' || fail "run 2: tooltip $(sni_tooltip)"
tunnel=$(last_tunnel_pid)

# Exit, the menu's last item: status 0, the settings written, no tunnel left.
xs_click "$tray_icon" 3
xfce_wait_menu || fail "run 2: no tray menu for Exit"
xdotool key --clearmodifiers Up Return
ended_with_zero "run 2: the menu's Exit"
tunnel_gone "$tunnel" || fail "run 2: a tunnel outlived Exit"
grep -q $'^Autostart=NO\r$' "$run/Vantrel.ini" || fail "run 2: Exit did not write the settings"
grep -q $'^ServiceBind=127.0.0.1\r$' "$run/Vantrel.ini" || fail "run 2: Exit did not write the settings"
echo "run 2 ok"

# ---- run 3: a notification service beside the panel; no tunnel program in the folder
notes_start || fail "no stand-in notification service"
told_by_service "run 3" sni-x11-notified.png
echo "run 3 ok"
echo PASS

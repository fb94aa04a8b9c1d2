#!/usr/bin/env bash
# The control panel end to end: the real program in a private X session with
# a tray, beside a stand-in stunnel-3.8.exe that records its arguments.
#  - the panel appears with one of the six captions;
#  - its start button hides the panel and starts the tunnel with exactly
#    -c -d 127.0.0.1:6667 -r HOST:PORT from the entry typed into the combo box;
#  - a tray double click shows the panel; the start button stops the tunnel;
#  - About opens the About box and OK closes it;
#  - Exit ends with status 0 and leaves no tunnel behind; so does SIGTERM;
#  - without the tunnel program a start shows the error box and stays stopped.
# Usage: panel_e2e.sh PATH/TO/vantrelix [SCREENSHOT-DIR]
set -uo pipefail
program=$1
shots=${2:-}
# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "$0")/panel_lib.sh"
trap xs_cleanup EXIT

xs_start 800x600 || exit 1

# ---- run 1: start, show, stop, About, start again and Exit
make_run
start_program 15
caption=$(xdotool getwindowname "$panel")
case "$caption" in
  "Royal bútor, Royal Kaszni, Royal ágyban legjobb (aludni)" | "Eszem a láma szivecskédet :)" | \
    "Miért nem lehet a Lánchídon biciklizni? - Mert nincs rajta pedál..." | \
    "Miért van víz a Balatonban? - Hogy a hajók ne porozzanak..." | \
    "Mi az abszolút csúszós? - Szappanos hal egy vödör takonyban..." | \
    "Vantrel GUI 0.2a - Használd egészséggel! - Vop") echo "caption: $caption" ;;
  *) fail "unknown caption: $caption" ;;
esac
[ "$(panel_size)" = 346x108 ] || fail "panel size"
sleep 0.5
shot panel.png

# Type a server entry and press the start button: the entry is split, the panel hides.
type_server 'irc.example.net:6697*Example'
click_panel "${START_BUTTON[@]}"
xs_wait_gone "$panel" 5 || fail "the start button did not hide the panel"
xs_wait_line "$run/args" '^arg ' 5 || fail "the tunnel was not started"
sleep 0.3
want=$(printf 'arg %s\n' -c -d 127.0.0.1:6667 -r irc.example.net:6697)
[ "$(grep '^arg ' "$run/args")" = "$want" ] || fail "tunnel arguments: $(tr '\n' '|' <"$run/args")"
tunnel=$(last_tunnel_pid)
kill -0 "$tunnel" || fail "the tunnel does not run"

# A tray double click shows the panel again.
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "double click did not show the panel"

# The start button now stops the tunnel and leaves the panel shown.
click_panel "${START_BUTTON[@]}"
tunnel_gone "$tunnel" || fail "the tunnel still runs after stop"
sleep 0.3
xdotool search --onlyvisible --name "$PANEL" >/dev/null || fail "stop hid the panel"

# About opens the box; OK closes it.
click_panel "${ABOUT_BUTTON[@]}"
about=$(xs_wait_window --name '^About$' 5) || fail "no About box"
sleep 0.5
shot about.png
eval "$(xdotool getwindowgeometry --shell "$about")"
xs_click --at $((X + 100)) $((Y + 112))
xs_wait_gone "$about" 5 || fail "OK did not close the About box"

# Start again, show the panel and Exit: status 0 and no tunnel left.
click_panel "${START_BUTTON[@]}"
xs_wait_gone "$panel" 5 || fail "second start did not hide the panel"
_xs_retry 5 tunnels_started 2 || fail "second start did not start the tunnel"
tunnel=$(last_tunnel_pid)
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "panel not shown for Exit"
click_panel "${EXIT_BUTTON[@]}"
ended_with_zero "Exit"
tunnel_gone "$tunnel" || fail "a tunnel outlived Exit"
echo "run 1 ok"

# ---- run 2: SIGTERM ends the program through Exit
make_run
start_program 15
start_typed_tunnel "run 2"
kill -TERM "$app_pid"
ended_with_zero "SIGTERM"
tunnel_gone "$tunnel" || fail "a tunnel outlived SIGTERM"
echo "run 2 ok"

# ---- run 3: no tunnel program: an error box, and the state stays Stopped
make_run --no-tunnel
start_program 15
type_server irc.example.net
click_panel "${START_BUTTON[@]}"
box=$(xs_wait_window --name '^Vantrelix$' 5) || fail "no error box for a missing tunnel"
sleep 0.5
shot error.png
close_box "$box" || fail "the error box did not close"
# Stopped: the start button tries to start again (another box), rather than stopping.
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "run 3: panel not shown"
click_panel "${START_BUTTON[@]}"
box=$(xs_wait_window --name '^Vantrelix$' 5) || fail "the state did not stay Stopped"
# Closing the first box left no key behind to close this one.
box_stays "$box" || fail "the second error box closed by itself"
close_box "$box" || fail "the second error box did not close"
kill -0 "$app_pid" || fail "the program ended after a failed start"
kill -TERM "$app_pid"
ended_with_zero "run 3: SIGTERM"
echo "run 3 ok"
echo PASS

#!/usr/bin/env bash
# The panel does what the user asked, end to end: the real program in a
# private X session with a tray and a window manager (openbox), beside a
# stand-in stunnel-3.8.exe that records its arguments.
#  1. A host typed as the start of a saved entry, with Enter, is the host the
#     tunnel gets and the one Save stores; the list gains no item from Enter.
#  2. A typed entry whose port adds arguments ("6697 -v 0") brings the error
#     box, starts nothing and leaves the panel shown.
#  3. The panel asks for no minimise or maximise; iconified by the window
#     manager anyway, it counts as hidden: the tray menu's Show Panel and a
#     double click restore, raise and activate it.
#  4. A double click that shows the panel while a tunnel runs leaves the
#     tray menu offering Stop Service (not Start Service), which ends the
#     tunnel; then it offers Start Service, which starts one; Exit ends it.
#  5. SIGKILL: the tunnel ends with the program.
#  6. SIGTERM with a settings file that cannot grow: the failed save goes to
#     stderr, no box, a non-zero status, and the tunnel ends.
#  7. The display goes away: the six keys are saved and the tunnel ends.
# Usage: panel_request_e2e.sh PATH/TO/vantrelix [SCREENSHOT-DIR]
set -uo pipefail
program=$1
shots=${2:-}
# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "$0")/panel_lib.sh"
trap xs_cleanup EXIT

crlf_lines() { printf '%s\r\n' "$@"; }
tunnel_args() { grep '^arg ' "$run/args" | tail -n 5; }  # the last start's five
want_args() { printf 'arg %s\n' -c -d 127.0.0.1:6667 -r "$1"; }

# Clicks row N (1 to 3) of the tray menu ($tray_menu) while it shows three
# items and two separators: the first, the middle, the last.
click_menu_row() {
  # shellcheck disable=SC2034  # set by the eval
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$tray_menu")"
  case $1 in
    1) xs_click --at $((X + WIDTH / 2)) $((Y + 12)) ;;
    2) xs_click --at $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) ;;
    3) xs_click --at $((X + WIDTH / 2)) $((Y + HEIGHT - 12)) ;;
  esac
}

# The panel is mapped, in the Normal state, and the active window.
panel_restored() {
  xprop -id "$panel" WM_STATE 2>/dev/null | grep -q 'window state: Normal' &&
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$panel" ]
}

iconify_panel() {
  xdotool windowminimize --sync "$panel" || fail "$1: windowminimize"
  _xs_retry 5 panel_hidden || fail "$1: the iconified panel did not count as hidden"
  # The program hides the iconified panel once it sees the change; a right
  # click sent at once after the iconify showed no menu in about three runs
  # of ten (not yet explained), none in ten with this pause.
  sleep 0.5
}

xs_start 800x600 || exit 1
xs_start_wm || exit 1

# ---- run 1: typing, a refused entry, iconifying, a second start
make_run
crlf_lines '[Main]' 'Port=6697' 'Servers=1' 'Server1=irc.example.network:6697*Other network' '[End]' \
  >"$run/Vantrel.ini"
start_program 15
sleep 0.5

# 1. Typed with Enter: nothing completes it.
type_server irc.example.net
xdotool key Return
sleep 0.3
shot request-typed.png
click_panel "${START_BUTTON[@]}"
xs_wait_line "$run/args" '^arg ' 5 || fail "the tunnel was not started"
sleep 0.3
[ "$(tunnel_args)" = "$(want_args irc.example.net:6697)" ] ||
  fail "the typed host was not used: $(tr '\n' '|' <"$run/args")"
tunnel=$(last_tunnel_pid)
# Show the panel, stop, and save the typed server.
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "double click did not show the panel"
click_panel "${START_BUTTON[@]}"
tunnel_gone "$tunnel" || fail "the tunnel still runs after stop"
click_panel "${SAVE_BUTTON[@]}"
_xs_retry 5 grep -q $'^Servers=2\r$' "$run/Vantrel.ini" ||
  fail "Save did not write two entries: $(tr '\r\n' '|' <"$run/Vantrel.ini")"
grep -q $'^Server1=irc.example.network:6697\\*Other network\r$' "$run/Vantrel.ini" ||
  fail "the saved entry changed"
grep -q $'^Server2=irc.example.net:6697\\*Server Description\r$' "$run/Vantrel.ini" ||
  fail "Save did not store the typed host: $(tr '\r\n' '|' <"$run/Vantrel.ini")"
echo "typed server ok"

# 2. An entry whose port would add arguments: the box, nothing started, the panel stays.
type_server 'irc.example.net:6697 -v 0*Example'
click_panel "${START_BUTTON[@]}"
box=$(xs_wait_window --name '^Vantrelix$' 5) || fail "no error box for a port with blanks"
sleep 0.3
shot request-refused.png
close_box "$box" || fail "the error box did not close"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "the panel is not shown after a refused start"
sleep 0.5
[ "$(tunnel_count)" = 1 ] || fail "a refused entry started a tunnel"
echo "refused entry ok"

# 3. No minimise or maximise asked for: the Motif hints' functions (the
#    second number) hold neither (8 and 16) while they say which are given.
read -r flags functions < <(xprop -id "$panel" _MOTIF_WM_HINTS | sed -n 's/.*= \(0x[0-9a-f]*\), \(0x[0-9a-f]*\).*/\1 \2/p')
if [ -z "${functions:-}" ] || ! ((flags & 1 && (functions & 0x18) == 0)); then
  fail "the panel asks for minimise or maximise: $(xprop -id "$panel" _MOTIF_WM_HINTS)"
fi
# Iconified: the menu's second row is Show Panel, which restores it.
iconify_panel "Show Panel"
open_tray_menu request-iconic-menu.png || fail "no tray menu"
click_menu_row 2
_xs_retry 5 panel_restored || fail "Show Panel did not restore the iconified panel"
# Iconified again: the double click restores it.
iconify_panel "double click"
xs_dblclick "$tray_icon"
_xs_retry 5 panel_restored || fail "the double click did not restore the iconified panel"
sleep 0.3
shot request-restored.png
echo "iconified panel ok"

# 4. Start, a double click that shows the panel while it runs: the tray menu
#    offers Stop Service, which ends the tunnel; then Start Service, which
#    starts one; Exit ends it.
type_server 'irc.example.net:6697*Example'
click_panel "${START_BUTTON[@]}"
_xs_retry 5 tunnels_started 2 || fail "the start button did not start"
first=$(last_tunnel_pid)
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "double click did not show the panel"
open_tray_menu request-running-menu.png || fail "no tray menu"
click_menu_row 1
tunnel_gone "$first" || fail "the menu's first row did not stop the running tunnel"
[ "$(tunnel_count)" = 2 ] || fail "the menu's first row started a tunnel while one ran"
open_tray_menu request-stopped-menu.png || fail "no tray menu after the stop"
click_menu_row 1
_xs_retry 5 tunnels_started 3 || fail "the menu's first row did not start again once stopped"
second=$(last_tunnel_pid)
click_panel "${EXIT_BUTTON[@]}"
ended_with_zero "Exit"
tunnel_gone "$second" || fail "a tunnel outlived Exit"
echo "run 1 ok"

# ---- run 2: SIGKILL
make_run
start_program 15
start_typed_tunnel "run 2"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
tunnel_gone "$tunnel" || fail "a tunnel outlived SIGKILL"
echo "run 2 ok"

# ---- run 3: SIGTERM with a settings file that cannot grow (1 KiB limit, the
# file just under it): the save fails, and the program ends all the same.
make_run
{
  crlf_lines '[Main]'
  printf 'Pad=%0990d\r\n' 0
  crlf_lines '[End]'
} >"$run/Vantrel.ini"
(cd "$run" && trap '' XFSZ && ulimit -f 1 && exec ./vantrelix) >"$run/out" 2>&1 &
app_pid=$!
xs_track "$app_pid"
panel=$(xs_wait_window --name "$PANEL" 15) || fail "run 3: no panel"
tray_icon=$(find_tray_icon) || fail "run 3: no tray icon"
start_typed_tunnel "run 3"
kill -TERM "$app_pid"
wait_exit "$app_pid" || { shot request-full.png; fail "run 3: SIGTERM did not end the program"; }
wait "$app_pid"
rc=$?
[ "$rc" != 0 ] || fail "run 3: a failed save ended with status 0"
grep -q 'vantrelix: Vantrel.ini: the settings were not saved' "$run/out" ||
  fail "run 3: the failed save was not reported"
tunnel_gone "$tunnel" || fail "run 3: a tunnel outlived SIGTERM"
echo "run 3 ok (status $rc)"

# ---- run 4: the display goes away (last: it ends the session)
make_run
crlf_lines '[Main]' '[End]' >"$run/Vantrel.ini"
start_program 15
type_server 'irc.example.net:7000*Lost'
click_panel "${START_BUTTON[@]}"
xs_wait_line "$run/args" '^pid ' 5 || fail "run 4: the tunnel was not started"
tunnel=$(last_tunnel_pid)
# A display lost while the program writes to it gives it a SIGPIPE first.
kill -PIPE "$app_pid"
xs_stop_display
wait_exit "$app_pid" || fail "run 4: losing the display did not end the program"
tunnel_gone "$tunnel" || fail "run 4: a tunnel outlived the display"
for line in 'Autostart=NO' 'Systemstart=NO' 'Server=irc.example.net' 'Port=7000' \
  'ServiceBind=127.0.0.1' 'ServerName=Lost'; do
  grep -q "^$line"$'\r$' "$run/Vantrel.ini" ||
    fail "run 4: $line not saved: $(tr '\r\n' '|' <"$run/Vantrel.ini")"
done
echo "run 4 ok"
echo PASS

#!/usr/bin/env bash
# Settings and the saved server list end to end: the real program in a
# private X session with a tray, run three times in one folder that holds
# "Vantrel.ini" and a stand-in stunnel-3.8.exe that records its arguments.
#  1. Autostart=yes and a whole entry in Server: the tunnel starts for that
#     entry's host and port and the panel hides; the tray menu's Exit writes
#     the six keys back (the file's bytes are compared).
#  2. The saved keys start the same tunnel again; the panel shows the list;
#     a new server is saved, Autostart is switched off and the panel's Exit
#     button writes it all.
#  3. No autostart: the panel stays and nothing starts; it shows the saved
#     server; SIGTERM ends the program through Exit, leaving the same bytes.
#  4. A server count that is no number: the error box comes up before the
#     panel, and after OK the panel opens with the main keys loaded.
# Usage: panel_settings_e2e.sh PATH/TO/vantrelix [SCREENSHOT-DIR]
set -uo pipefail
program=$1
shots=${2:-}
# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "$0")/panel_lib.sh"
trap xs_cleanup EXIT

# The file's bytes must be exactly these lines.
expect_file() {
  local want=$1
  shift
  crlf_lines "$@" >"$run/expected"
  cmp -s "$run/expected" "$run/Vantrel.ini" ||
    fail "$want: Vantrel.ini holds $(od -c "$run/Vantrel.ini" | head -20)"
}

tunnel_args() { grep '^arg ' "$run/args" | tail -n 5; }  # the last start's five

# Opens the tray icon's menu and clicks its last item, "Exit".
tray_exit() {
  # shellcheck disable=SC2034  # set by the eval
  local X Y WIDTH HEIGHT SCREEN
  open_tray_menu tray-menu.png || return 1
  eval "$(xdotool getwindowgeometry --shell "$tray_menu")"
  xs_click --at $((X + WIDTH / 2)) $((Y + HEIGHT - 8))
}

xs_start 800x600 || exit 1
make_run

# ---- run 1: autostart with a whole entry, then the tray's Exit
crlf_lines '[Main]' 'Autostart=yes' 'Server=irc.example.net:6697*Example' 'Port=6657' 'Servers=2' \
  'Server1=irc.example.net:6697*Example' 'Server2=irc.libera.chat:6697*Libera Chat' '[End]' \
  >"$run/Vantrel.ini"
start_program
xs_wait_line "$run/args" '^arg ' 10 || fail "run 1: autostart did not start the tunnel"
sleep 0.3
want=$(printf 'arg %s\n' -c -d 127.0.0.1:6667 -r irc.example.net:6697)
[ "$(tunnel_args)" = "$want" ] || fail "run 1: tunnel arguments: $(tr '\n' '|' <"$run/args")"
tunnel=$(last_tunnel_pid)
_xs_retry 5 panel_hidden || fail "run 1: autostart left the panel shown"
tray_exit || fail "run 1: no tray menu"
ended_with_zero "run 1: the tray's Exit"
tunnel_gone "$tunnel" || fail "run 1: a tunnel outlived Exit"
# Replaced values stay on their lines; the new keys go in after the first line.
expect_file "run 1" '[Main]' 'ServerName=Example' 'ServiceBind=127.0.0.1' 'Systemstart=NO' 'Autostart=YES' \
  'Server=irc.example.net' 'Port=6697' 'Servers=2' 'Server1=irc.example.net:6697*Example' \
  'Server2=irc.libera.chat:6697*Libera Chat' '[End]'
echo "run 1 ok"

# ---- run 2: the saved keys start the same tunnel; save a server, Autostart off, Exit
start_program
_xs_retry 10 tunnels_started 2 || fail "run 2: autostart did not start the tunnel"
sleep 0.3
[ "$(tunnel_args)" = "$want" ] || fail "run 2: tunnel arguments: $(tr '\n' '|' <"$run/args")"
tunnel=$(last_tunnel_pid)
_xs_retry 5 panel_hidden || fail "run 2: autostart left the panel shown"
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name "$PANEL" 5) || fail "run 2: double click did not show the panel"
sleep 0.5
shot settings-panel.png

# The list drops down with the two saved entries.
click_panel "${COMBO_ARROW[@]}"
sleep 0.7
shot settings-list.png
xdotool key Escape
sleep 0.3

# A new server, applied by leaving the box (Tab), then saved.
click_panel "${COMBO_TEXT[@]}"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 'irc.oftc.net:6697*OFTC'
xdotool key Tab
sleep 0.3
click_panel "${SAVE_BUTTON[@]}"
_xs_retry 5 grep -q 'Servers=3' "$run/Vantrel.ini" || fail "run 2: Save did not write the list"
click_panel "${AUTOSTART_BOX[@]}"
sleep 0.3
click_panel "${EXIT_BUTTON[@]}"
ended_with_zero "run 2: the panel's Exit"
tunnel_gone "$tunnel" || fail "run 2: a tunnel outlived Exit"
after_run2=('[Main]' 'Server3=irc.oftc.net:6697*OFTC' 'ServerName=OFTC' 'ServiceBind=127.0.0.1'
  'Systemstart=NO' 'Autostart=NO' 'Server=irc.oftc.net' 'Port=6697' 'Servers=3'
  'Server1=irc.example.net:6697*Example' 'Server2=irc.libera.chat:6697*Libera Chat' '[End]')
expect_file "run 2" "${after_run2[@]}"
echo "run 2 ok"

# ---- run 3: no autostart; the panel shows the saved server; SIGTERM leaves through Exit
start_program
panel=$(xs_wait_window --name "$PANEL" 10) || fail "run 3: no panel"
sleep 1
[ "$(tunnel_count)" = 2 ] || fail "run 3: a tunnel started without autostart"
xdotool search --onlyvisible --name "$PANEL" >/dev/null || fail "run 3: the panel hid"
click_panel "${COMBO_ARROW[@]}"
sleep 0.7
shot settings-list3.png
xdotool key Escape
kill -TERM "$app_pid"
ended_with_zero "run 3: SIGTERM"
expect_file "run 3" "${after_run2[@]}"
echo "run 3 ok"

# ---- run 4: a count that does not convert
crlf_lines '[Main]' 'Server=irc.oftc.net' 'Port=6697' 'Servers=abc' 'Server1=a:1*A' '[End]' >"$run/Vantrel.ini"
start_program
box=$(xs_wait_window --name '^Vantrelix$' 10) || fail "run 4: no error box"
sleep 0.5
shot settings-error.png
xdotool search --onlyvisible --name "$PANEL" >/dev/null 2>&1 && fail "run 4: the panel came before the box"
close_box "$box" || fail "run 4: the error box did not close"
panel=$(xs_wait_window --name "$PANEL" 10) || fail "run 4: no panel after the box"
_xs_retry 5 error_box_gone || fail "run 4: the error box stayed"
kill -TERM "$app_pid"
ended_with_zero "run 4: SIGTERM"
# The main keys were loaded: Exit wrote them back as they were; the list stayed empty.
grep -q $'^Server=irc.oftc.net\r$' "$run/Vantrel.ini" || fail "run 4: Server not kept"
grep -q $'^Port=6697\r$' "$run/Vantrel.ini" || fail "run 4: Port not kept"
grep -q $'^Servers=abc\r$' "$run/Vantrel.ini" || fail "run 4: the count was rewritten"
echo "run 4 ok"
echo PASS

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
source "$(dirname "$0")/xsession.sh"
trap xs_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -n "${run:-}" ] && { echo "--- program output:" >&2; cat "$run/out" >&2; }
  exit 1
}
shot() { [ -n "$shots" ] && xs_screenshot "$shots/$1"; return 0; }

# A folder with the program and, unless told otherwise, the stand-in tunnel.
# The stand-in writes "pid N" and one "arg X" line per argument, then sleeps.
make_run() {
  run=$(mktemp -d "$XS_DIR/run.XXXXXX")
  cp "$program" "$run/vantrelix"
  [ "${1:-}" = --no-tunnel ] && return
  cat >"$run/stunnel-3.8.exe" <<EOF
#!/bin/sh
{ echo "pid \$\$"; for a in "\$@"; do echo "arg \$a"; done; } >>"$run/args"
exec sleep 600
EOF
  chmod +x "$run/stunnel-3.8.exe"
}

start_program() {
  (cd "$run" && exec ./vantrelix) >"$run/out" 2>&1 &
  app_pid=$!
  xs_track "$app_pid"
  panel=$(xs_wait_window --name '^(Royal|Eszem|Mi|Vantrel GUI)' 15) || fail "no panel"
  tray_icon=$(find_tray_icon) || fail "no tray icon"
}

# The program's icon inside the tray (the small window of its class).
find_tray_icon() {
  local w WIDTH HEIGHT X Y SCREEN
  for _ in $(seq 50); do
    for w in $(xdotool search --onlyvisible --class '^vantrelix$' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      ((WIDTH <= 48 && HEIGHT <= 48)) && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# Clicks at a point given in the panel's client coordinates.
click_panel() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  xs_click --at $((X + $1)) $((Y + $2))
}
# Centres of the panel's controls (container offsets added).
START_BUTTON=(300 84)  # Panel1 190,64 + SpeedButton1 70,3 (80 x 35)
ABOUT_BUTTON=(241 75)  # Panel1 + SpeedButton3 34,3 (34 x 17)
EXIT_BUTTON=(207 93)   # Panel1 + SpeedButton2 3,21 (28 x 17)
COMBO_BOX=(60 22)      # GroupBox2 4,0 + ComboBox1 7,12 (167 x 21), on its text

last_tunnel_pid() { awk '$1 == "pid" { p = $2 } END { print p }' "$run/args" 2>/dev/null; }
wait_exit() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# A stand-in that has ended is gone or a zombie of nobody's.
tunnel_gone() {
  for _ in $(seq 50); do
    [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" != S ] && return 0
    sleep 0.1
  done
  return 1
}

# Presses Enter on the error box (its OK button) and waits until no box is shown.
# The key press closes the box, so the key release finds no window: quiet.
close_error_box() {
  for _ in 1 2 3 4 5; do
    sleep 0.3  # the box takes the keyboard once it is mapped
    xdotool key --window "$1" Return 2>/dev/null
    _xs_retry 2 sh -c '! xdotool search --onlyvisible --name "^Vantrelix\$"' && return 0
  done
  return 1
}

xs_start || exit 1

# ---- run 1: start, show, stop, About, start again and Exit
make_run
start_program
caption=$(xdotool getwindowname "$panel")
case "$caption" in
  "Royal bútor, Royal Kaszni, Royal ágyban legjobb (aludni)" | "Eszem a láma szivecskédet :)" | \
    "Miért nem lehet a Lánchídon biciklizni? - Mert nincs rajta pedál..." | \
    "Miért van víz a Balatonban? - Hogy a hajók ne porozzanak..." | \
    "Mi az abszolút csúszós? - Szappanos hal egy vödör takonyban..." | \
    "Vantrel GUI 0.2a - Használd egészséggel! - Vop") echo "caption: $caption" ;;
  *) fail "unknown caption: $caption" ;;
esac
[ "$(xdotool getwindowgeometry "$panel" | sed -n 's/.*Geometry: //p')" = 346x108 ] || fail "panel size"
sleep 0.5
shot panel.png

# Type a server entry and press the start button: the entry is split, the panel hides.
click_panel "${COMBO_BOX[@]}"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 'irc.example.net:6697*Example'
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
panel=$(xs_wait_window --name '^(Royal|Eszem|Mi|Vantrel GUI)' 5) || fail "double click did not show the panel"

# The start button now stops the tunnel and leaves the panel shown.
click_panel "${START_BUTTON[@]}"
tunnel_gone "$tunnel" || fail "the tunnel still runs after stop"
sleep 0.3
xdotool search --onlyvisible --name '^(Royal|Eszem|Mi|Vantrel GUI)' >/dev/null || fail "stop hid the panel"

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
_xs_retry 5 test "$(grep -c '^pid ' "$run/args")" -ge 2 || fail "second start did not start the tunnel"
tunnel=$(last_tunnel_pid)
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name '^(Royal|Eszem|Mi|Vantrel GUI)' 5) || fail "panel not shown for Exit"
click_panel "${EXIT_BUTTON[@]}"
wait_exit "$app_pid" || fail "Exit did not end the program"
wait "$app_pid"
rc=$?
[ "$rc" = 0 ] || fail "Exit ended with status $rc"
tunnel_gone "$tunnel" || fail "a tunnel outlived Exit"
echo "run 1 ok"

# ---- run 2: SIGTERM ends the program through Exit
make_run
start_program
click_panel "${START_BUTTON[@]}"
xs_wait_line "$run/args" '^pid ' 5 || fail "run 2: the tunnel was not started"
tunnel=$(last_tunnel_pid)
kill -TERM "$app_pid"
wait_exit "$app_pid" || fail "SIGTERM did not end the program"
wait "$app_pid"
rc=$?
[ "$rc" = 0 ] || fail "SIGTERM: status $rc"
tunnel_gone "$tunnel" || fail "a tunnel outlived SIGTERM"
echo "run 2 ok"

# ---- run 3: no tunnel program: an error box, and the state stays Stopped
make_run --no-tunnel
start_program
click_panel "${START_BUTTON[@]}"
box=$(xs_wait_window --name '^Vantrelix$' 5) || fail "no error box for a missing tunnel"
sleep 0.5
shot error.png
close_error_box "$box" || fail "the error box did not close"
# Stopped: the start button tries to start again (another box), rather than stopping.
xs_dblclick "$tray_icon"
panel=$(xs_wait_window --name '^(Royal|Eszem|Mi|Vantrel GUI)' 5) || fail "run 3: panel not shown"
click_panel "${START_BUTTON[@]}"
box=$(xs_wait_window --name '^Vantrelix$' 5) || fail "the state did not stay Stopped"
close_error_box "$box" || fail "the second error box did not close"
kill -0 "$app_pid" || fail "the program ended after a failed start"
kill -TERM "$app_pid"
wait_exit "$app_pid" || fail "run 3: SIGTERM did not end the program"
wait "$app_pid"
[ $? = 0 ] || fail "run 3: status"
echo "run 3 ok"
echo PASS

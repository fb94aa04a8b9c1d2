# shellcheck shell=bash
# The real program in the private X session of xsession.sh (sourced here):
# a folder to run it in beside a stand-in tunnel, its panel, its tray icon
# and its tray menu. Source it, then:
#
#   source tests/e2e/panel_lib.sh
#   trap xs_cleanup EXIT
#   program=PATH/TO/vantrelix shots=SCREENSHOT-DIR   # shots may be empty
#   xs_start || exit 1
#   make_run; start_program 15
#   click_panel "${START_BUTTON[@]}"
#   xs_wait_line "$run/args" '^arg ' 5 || fail "the tunnel was not started"
#
# Functions (timeouts are in seconds):
#   fail MESSAGE...           Prints "FAIL: MESSAGE" and the program's output
#                             ($run/out, once there is a run), exits 1.
#   shot NAME                 Saves the screen as $shots/NAME; nothing when
#                             $shots is empty.
#   make_run [--no-tunnel]    A new folder $run in $XS_DIR with $program as
#                             ./vantrelix and, unless --no-tunnel, a stand-in
#                             stunnel-3.8.exe that appends "pid N" and one
#                             "arg X" line per argument to $run/args, then sleeps.
#   start_program [PANEL-TIMEOUT [--no-tray]]
#                             Starts ./vantrelix in $run (output in $run/out),
#                             tracks it for xs_cleanup and sets app_pid; with
#                             PANEL-TIMEOUT first waits that long for the panel
#                             (sets panel); then, unless --no-tray, waits for
#                             the tray icon (sets tray_icon). Fails (fail) when
#                             one does not come.
#   find_tray_icon [TIMEOUT]  Prints the program's icon inside the tray: the
#                             small visible window of its class (default 5 s).
#   click_panel X Y           Clicks at a point in the client coordinates of the
#                             panel ($panel); its controls' points are below.
#   type_server TEXT          Types TEXT over the server box's text.
#   panel_hidden              True while no panel is shown.
#   error_box_gone            True while no error box ("Vantrelix") is shown.
#   close_box BOX             Presses the OK button of a message box (window id
#                             BOX) as a person does: gives the box the keyboard
#                             focus, then Enter as real key events, press and
#                             release. Waits up to 2 s for the box to go (and
#                             tries again, up to five times).
#   box_stays BOX             True when a message box is still shown 1 s after
#                             it came (nothing stale closed it).
#   open_tray_menu SHOT       Right-clicks the tray icon ($tray_icon), waits up
#                             to 5 s for its menu (sets tray_menu), gives it the
#                             time to take the keyboard and saves SHOT (shot).
#   crlf_lines LINE...        Prints the lines, each ending in CR LF (a settings file).
#   panel_size                Prints the panel's size, "WxH" ($panel); 346x108,
#                             or 346x124 while it holds the note that there is
#                             no notification area.
#   tunnel_count              Prints how often a stand-in was started in $run.
#   tunnels_started N         True once a stand-in was started N times in $run.
#   last_tunnel_pid           Prints the pid of the last stand-in started in $run.
#   tunnel_gone PID           Waits up to 5 s until a stand-in has ended.
#   wait_exit PID             Waits up to 10 s until a process has ended.
#   ended_with_zero WHAT      Waits for the program ($app_pid) to end and reaps
#                             it; fails "WHAT did not end the program" or "WHAT
#                             ended with status N" unless it ended with 0.
#   start_with_no_tunnel      A new run with no tunnel program (make_run
#                             --no-tunnel) and Autostart set; starts the program
#                             (start_program, waiting for the icon), which then
#                             cannot start the tunnel: CANNOT_START_NOTE.
#   told_by_service WHAT SHOT With the notification service up (notes_start):
#                             a run of start_with_no_tunnel is told once,
#                             through the service, and on X no balloon comes
#                             with it; saves SHOT (shot); ends the program with
#                             SIGTERM and status 0. Fails "WHAT: ..." otherwise.
#   notes_start               Starts the stand-in notification service
#                             (tests/tunnel/notify_standin.py) on the test's
#                             session bus, tracked for xs_cleanup; it records
#                             each Notify call in $XS_DIR/notes.log as
#                             "notify<TAB>APP<TAB>SUMMARY<TAB>BODY". Waits up
#                             to 10 s until it owns org.freedesktop.Notifications.
#   notes_count REGEX         Prints how many recorded notifications match
#                             REGEX (grep -E, on the whole line).
#   notified_once REGEX       Waits up to 10 s for a recorded notification that
#                             matches REGEX, then 1 s more: true when exactly
#                             one matches and no other came with it.
#   balloon_shown             True while the program shows a balloon of its own
#                             (a tooltip window of its class; keep the pointer
#                             off the icon, whose tooltip is one too).
# Variables: the caller sets program and shots; run, app_pid, panel,
# tray_icon and tray_menu are set here. PANEL matches the panel's captions
# (xs_wait_window --name "$PANEL").

# shellcheck source-path=SCRIPTDIR source-path=SCRIPTDIR/../e2e
source "$(dirname "${BASH_SOURCE[0]}")/xsession.sh"

PANEL='^(Royal|Eszem|Mi|Vantrel GUI)'
# The notification, as notes.log records it (APP, SUMMARY, BODY), when the
# folder holds no tunnel program (start_with_no_tunnel).
# shellcheck disable=SC2034  # read by the scripts that source this
CANNOT_START_NOTE=$'^notify\tVantrelix\tVantrelix\tThe tunnel cannot be started: stunnel-3\\.8\\.exe: No such file or directory$'

# Points of the panel's controls (container offsets added).
# shellcheck disable=SC2034  # read by the scripts that source this
{
  START_BUTTON=(300 84)  # Panel1 190,64 + SpeedButton1 70,3 (80 x 35)
  HIDE_BUTTON=(207 75)   # Panel1 + SpeedButton5 3,3 (28 x 17)
  ABOUT_BUTTON=(241 75)  # Panel1 + SpeedButton3 34,3 (34 x 17)
  EXIT_BUTTON=(207 93)   # Panel1 + SpeedButton2 3,21 (28 x 17)
  COMBO_TEXT=(60 22)     # GroupBox2 4,0 + ComboBox1 7,12 (167 x 21), on its text
  COMBO_ARROW=(170 22)   # the same, on its drop-down arrow
  SAVE_BUTTON=(159 47)   # GroupBox2 + SpeedButton7 136,38 (38 x 17)
  AUTOSTART_BOX=(11 98)  # CheckBox1 4,90 (63 x 17), on its box
}

fail() {
  echo "FAIL: $*" >&2
  [ -n "${run:-}" ] && { echo "--- program output:" >&2; cat "$run/out" >&2; }
  exit 1
}
shot() { [ -n "$shots" ] && xs_screenshot "$shots/$1"; return 0; }

# shellcheck disable=SC2120,SC2154  # --no-tunnel is optional; the caller sets program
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

# shellcheck disable=SC2120  # PANEL-TIMEOUT is optional
start_program() {
  (cd "$run" && exec ./vantrelix) >"$run/out" 2>&1 &
  app_pid=$!
  xs_track "$app_pid"
  if [ -n "${1:-}" ]; then
    panel=$(xs_wait_window --name "$PANEL" "$1") || fail "no panel"
  fi
  [ "${2:-}" = --no-tray ] && return 0
  tray_icon=$(find_tray_icon) || fail "no tray icon"
}

# shellcheck disable=SC2120  # TIMEOUT is optional
find_tray_icon() {
  # shellcheck disable=SC2034  # set by the eval
  local w WIDTH HEIGHT X Y SCREEN _
  for _ in $(seq $((${1:-5} * 10))); do
    for w in $(xdotool search --onlyvisible --class '^vantrelix$' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      ((WIDTH <= 48 && HEIGHT <= 48)) && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# xwininfo's absolute position is the client area's also under a window
# manager's frame (xdotool's getwindowgeometry adds the frame's offset).
click_panel() {
  local x y
  x=$(xwininfo -id "$panel" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$panel" | sed -n 's/.*Absolute upper-left Y: *//p')
  xs_click --at $((x + $1)) $((y + $2))
}

type_server() {
  click_panel "${COMBO_TEXT[@]}"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
}

# start_typed_tunnel LABEL: types a server into the shown panel, presses Start
# and waits for the tunnel; sets tunnel to its pid.
start_typed_tunnel() {
  type_server irc.example.net
  click_panel "${START_BUTTON[@]}"
  xs_wait_line "$run/args" '^pid ' 5 || fail "$1: the tunnel was not started"
  # shellcheck disable=SC2034 # the caller reads it
  tunnel=$(last_tunnel_pid)
}

panel_hidden() { ! xdotool search --onlyvisible --name "$PANEL" >/dev/null 2>&1; }
error_box_gone() { ! xdotool search --onlyvisible --name '^Vantrelix$' >/dev/null 2>&1; }

# A key sent to a window with --window is a synthetic event that need not
# reach the box before it goes, so its press can be left for the next box to
# take. Real key events go to the window with the focus, once it has it.
close_box() {
  local _
  for _ in 1 2 3 4 5; do
    _xs_retry 2 _has_focus "$1" || xdotool windowfocus --sync "$1" 2>/dev/null
    if _has_focus "$1"; then
      xdotool key --clearmodifiers Return
      _xs_retry 2 error_box_gone && return 0
    fi
  done
  return 1
}
_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

box_stays() {
  sleep 1
  xdotool search --onlyvisible --name '^Vantrelix$' 2>/dev/null | grep -qx "$1"
}

# The menu is the window of the program's class that was not shown before.
open_tray_menu() {
  local before w _
  tray_menu=
  before=$(xdotool search --onlyvisible --class '^vantrelix$' 2>/dev/null | sort)
  xs_click "$tray_icon" 3
  for _ in $(seq 50); do
    for w in $(xdotool search --onlyvisible --class '^vantrelix$' 2>/dev/null); do
      grep -qx "$w" <<<"$before" || tray_menu=$w
    done
    [ -n "$tray_menu" ] && break
    sleep 0.1
  done
  [ -n "$tray_menu" ] || return 1
  sleep 0.3 # the menu takes the keyboard once it is mapped
  shot "$1"
}

crlf_lines() { printf '%s\r\n' "$@"; }
panel_size() { xdotool getwindowgeometry "$panel" | sed -n 's/.*Geometry: //p'; }

tunnel_count() { grep -c '^pid ' "$run/args" 2>/dev/null || true; }
tunnels_started() { [ "$(tunnel_count)" -ge "$1" ]; }
last_tunnel_pid() { awk '$1 == "pid" { p = $2 } END { print p }' "$run/args" 2>/dev/null; }

# A stand-in that has ended is gone or a zombie of nobody's.
tunnel_gone() {
  local _
  for _ in $(seq 50); do
    [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" != S ] && return 0
    sleep 0.1
  done
  return 1
}

wait_exit() {
  local _
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

ended_with_zero() {
  wait_exit "$app_pid" || fail "$1 did not end the program"
  wait "$app_pid"
  local rc=$?
  [ "$rc" = 0 ] || fail "$1 ended with status $rc"
}

notes_start() {
  : >"$XS_DIR/notes.log"
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../tunnel/notify_standin.py" "$XS_DIR/notes.log" &
  xs_track $!
  xs_wait_line "$XS_DIR/notes.log" '^ready$' 10 || { echo "no stand-in notification service" >&2; return 1; }
}

notes_count() { grep -cE -- "$1" "$XS_DIR/notes.log" || true; }

notified_once() {
  xs_wait_line "$XS_DIR/notes.log" "$1" 10 || return 1
  sleep 1 # room for a second one that should not come
  [ "$(notes_count "$1")" = 1 ] && [ "$(notes_count '^notify')" = 1 ]
}

balloon_shown() {
  local w
  for w in $(xdotool search --onlyvisible --class '^vantrelix$' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && return 0
  done
  return 1
}

start_with_no_tunnel() {
  make_run --no-tunnel
  crlf_lines '[Main]' 'Autostart=YES' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
  start_program
}

told_by_service() {
  start_with_no_tunnel
  notified_once "$CANNOT_START_NOTE" || fail "$1: not told once through the service: $(cat "$XS_DIR/notes.log")"
  [ -n "${DISPLAY:-}" ] && balloon_shown && fail "$1: a balloon came as well as the notification"
  shot "$2"
  kill -TERM "$app_pid"
  ended_with_zero "$1: SIGTERM after the notification"
}

# shellcheck shell=bash
# A private X session for end-to-end tests: a virtual X server (Xvfb) on a
# free display with a tray host (trayer) on it, and helpers to find windows,
# click and take screenshots. Source it, then:
#
#   source tests/e2e/xsession.sh
#   trap xs_cleanup EXIT
#   xs_start                      # Xvfb + trayer, exports DISPLAY
#   ./program > "$XS_DIR/out" & xs_track $!
#   win=$(xs_wait_window --class program)
#   xs_click "$win"; xs_screenshot shot.png
#
# Functions (all return non-zero on failure; timeouts are in seconds):
#   xs_start [WxH]            Starts Xvfb on a free display (the server picks it:
#                             -displayfd) and trayer at the top right edge,
#                             waits until both are ready, exports DISPLAY.
#                             Also sets QT_QPA_PLATFORM=xcb and cuts the
#                             program off from any D-Bus session (no bus
#                             address, XDG_RUNTIME_DIR=$XS_DIR), so Qt's tray
#                             icon uses the XEmbed tray that trayer hosts.
#                             Screen size default 800x600.
#   xs_start_x [WxH]          Only the X server: xs_start without trayer, and
#                             without touching the D-Bus session.
#   xs_start_trayer [WIDTH]   Starts trayer on the display and waits for it;
#                             sets XS_TRAYER_PID. It is as wide as its icons,
#                             or WIDTH pixels.
#   xs_stop PID               Ends one tracked process now (TERM, then KILL
#                             after 2 s) and reaps it.
#   xs_make_dir               Makes $XS_DIR (xs_start_x does); for sessions without X.
#   xs_own_bus SCRIPT ARGS... Runs the calling script again inside a private
#                             D-Bus session (dbus-run-session with
#                             session-bus.conf: nothing is started on demand,
#                             so every program on the bus is one the test
#                             started), unless it already runs in one. Call it
#                             first: xs_own_bus "$0" "$@".
#   xs_start_wm               Starts a window manager (openbox) on the display
#                             and waits until it manages windows.
#   xs_stop_display           Ends the X server (the display is lost).
#   xs_track PID...           Adds processes the caller started; xs_cleanup ends them.
#   xs_cleanup                Ends every tracked process by its pid (TERM, then
#                             KILL after 2 s), last started first, and removes
#                             $XS_DIR. Trap it on EXIT.
#   xs_wait_window [--name | --class | --classname] REGEX [TIMEOUT]
#                             Waits (default 10 s) for a visible window whose
#                             name (the default) or class matches REGEX;
#                             prints the first window id.
#   xs_wait_gone WINDOW [TIMEOUT]
#                             Waits until the window no longer exists or is unmapped.
#   xs_window_center WINDOW   Prints "X Y", the window's centre in screen coordinates.
#   xs_click WINDOW [BUTTON] | xs_click --at X Y [BUTTON]
#                             Moves the pointer to the window's centre (or the
#                             point) and clicks BUTTON (1 left, 2 middle, 3 right;
#                             default 1).
#   xs_dblclick WINDOW [BUTTON] | xs_dblclick --at X Y [BUTTON]
#                             The same with a double click (two clicks 60 ms apart).
#   xs_press WINDOW [BUTTON] | xs_press --at X Y [BUTTON]; xs_release [BUTTON]
#                             Press there; release where the pointer is.
#   xs_pointer                Prints "X Y", the pointer's position.
#   xs_screenshot FILE        Saves the whole screen (ImageMagick import).
#   xs_wait_line FILE REGEX [TIMEOUT]
#                             Waits until a line of FILE matches REGEX (grep -E).
# Variables: XS_DIR (a private temporary folder), XS_DISPLAY (":N"), XS_PIDS,
# XS_TRAYER_PID, XS_SERVER_PID (the X server's).

XS_PIDS=()
XS_DIR=""
XS_DISPLAY=""
XS_SERVER_PID=""

xs_track() { XS_PIDS+=("$@"); }

_xs_end() {
  local n=0
  while kill -0 "$1" 2>/dev/null && ((n < 20)); do sleep 0.1; ((n++)); done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

xs_stop() {
  kill -TERM "$1" 2>/dev/null
  _xs_end "$1"
}

xs_cleanup() {
  local i pid
  for ((i = ${#XS_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${XS_PIDS[i]}
    kill -TERM "$pid" 2>/dev/null || continue
  done
  for ((i = ${#XS_PIDS[@]} - 1; i >= 0; i--)); do _xs_end "${XS_PIDS[i]}"; done
  XS_PIDS=()
  [ -n "$XS_DIR" ] && rm -rf "$XS_DIR"
  XS_DIR=""
}

# Runs a command until it succeeds or TIMEOUT seconds pass.
_xs_retry() {
  local timeout=$1 end
  shift
  end=$((SECONDS + timeout))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
}

_xs_tray_ready() {
  # trayer's panel window is mapped once it has taken the tray selection.
  xdotool search --onlyvisible --class '^trayer$' >/dev/null 2>&1 ||
    xdotool search --onlyvisible --name '^panel$' >/dev/null 2>&1
}

xs_own_bus() {
  [ -n "${XS_OWN_BUS:-}" ] && return 0
  XS_OWN_BUS=1 exec dbus-run-session \
    --config-file="$(dirname "${BASH_SOURCE[0]}")/session-bus.conf" -- bash "$@"
}

xs_make_dir() {
  XS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/xsession.XXXXXX") || return 1
  chmod 700 "$XS_DIR"
}

xs_start() {
  xs_start_x "$@" || return 1
  # No D-Bus session: Qt then hosts its tray icon in the XEmbed tray.
  unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
  export XDG_RUNTIME_DIR=$XS_DIR
  xs_start_trayer
}

xs_start_x() {
  local size=${1:-800x600} n
  xs_make_dir || return 1

  # Xvfb picks a free display itself and writes its number when it accepts connections.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
    3>"$XS_DIR/display" >"$XS_DIR/xvfb.log" 2>&1 &
  XS_SERVER_PID=$!
  xs_track $!
  if ! _xs_retry 10 test -s "$XS_DIR/display"; then
    echo "xsession: Xvfb did not start" >&2
    cat "$XS_DIR/xvfb.log" >&2
    return 1
  fi
  n=$(tr -dc 0-9 <"$XS_DIR/display")
  XS_DISPLAY=":$n"
  export DISPLAY=$XS_DISPLAY
  _xs_retry 10 xdpyinfo || { echo "xsession: display $DISPLAY not ready" >&2; return 1; }
  export XDG_RUNTIME_DIR=$XS_DIR
  export QT_QPA_PLATFORM=xcb
  unset QT_QPA_PLATFORMTHEME
}

xs_start_trayer() {
  local width=(--widthtype request)
  [ -n "${1:-}" ] && width=(--widthtype pixel --width "$1")
  trayer --edge top --align right "${width[@]}" --height 32 --iconspacing 4 \
    --SetDockType true --SetPartialStrut true --transparent false --tint 0xd0d0d0 \
    >"$XS_DIR/trayer.log" 2>&1 &
  XS_TRAYER_PID=$!
  xs_track "$XS_TRAYER_PID"
  if ! _xs_retry 10 _xs_tray_ready; then
    echo "xsession: trayer did not start" >&2
    cat "$XS_DIR/trayer.log" >&2
    return 1
  fi
}

# A window manager announces itself on the root window.
_xs_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

xs_start_wm() {
  openbox --sm-disable >"$XS_DIR/openbox.log" 2>&1 &
  xs_track $!
  if ! _xs_retry 10 _xs_wm_ready; then
    echo "xsession: openbox did not start" >&2
    cat "$XS_DIR/openbox.log" >&2
    return 1
  fi
}

xs_stop_display() {
  kill -TERM "$XS_SERVER_PID" 2>/dev/null
  wait "$XS_SERVER_PID" 2>/dev/null
  return 0
}

xs_wait_window() {
  local how=--name pattern timeout
  case "$1" in --name | --class | --classname) how=$1; shift ;; esac
  pattern=$1
  timeout=${2:-10}
  timeout "$timeout" xdotool search --sync --onlyvisible "$how" "$pattern" 2>/dev/null | head -n 1 |
    grep . || { echo "xsession: no window $how $pattern" >&2; return 1; }
}

_xs_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

xs_wait_gone() {
  local win=$1 timeout=${2:-10} end
  end=$((SECONDS + timeout))
  while _xs_mapped "$win"; do
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
}

xs_window_center() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1")" || return 1
  echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

# Moves the pointer to a window's centre (WINDOW) or a point (--at X Y);
# sets _xs_args_used to the number of arguments it took.
_xs_move() {
  local x y
  if [ "$1" = --at ]; then
    x=$2 y=$3 _xs_args_used=3
  else
    read -r x y < <(xs_window_center "$1") || return 1
    _xs_args_used=1
  fi
  # --sync waits for the pointer to move, which never comes when it is there already.
  [ "$(xs_pointer)" = "$x $y" ] && return 0
  xdotool mousemove --sync "$x" "$y"
}

xs_click() {
  _xs_move "$@" || return 1
  shift "$_xs_args_used"
  xdotool click "${1:-1}"
}

xs_dblclick() {
  _xs_move "$@" || return 1
  shift "$_xs_args_used"
  xdotool click --repeat 2 --delay 60 "${1:-1}"
}

xs_press() {
  _xs_move "$@" || return 1
  shift "$_xs_args_used"
  xdotool mousedown "${1:-1}"
}

xs_release() { xdotool mouseup "${1:-1}"; }

xs_pointer() {
  # shellcheck disable=SC2034  # set by the eval
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)" || return 1
  echo "$X $Y"
}

xs_screenshot() { import -window root "$1"; }

xs_wait_line() {
  local file=$1 regex=$2 timeout=${3:-10}
  _xs_retry "$timeout" grep -qE -- "$regex" "$file"
}

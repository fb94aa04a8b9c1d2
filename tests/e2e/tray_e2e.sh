#!/usr/bin/env bash
# The tray icon in a real tray: the icon appears in trayer, a click calls
# OnClick, a double click calls OnClick then OnDblClick once, a right press
# opens the menu at the cursor and WM_USER follows its closing, the menu's
# Exit ends the program and the icon leaves the tray.
# Usage: tray_e2e.sh PATH/TO/tray_probe [SCREENSHOT.png]
set -uo pipefail
probe=$1
shot=${2:-}
source "$(dirname "$0")/xsession.sh"
trap xs_cleanup EXIT

fail() { echo "FAIL: $*" >&2; echo "--- probe output:" >&2; cat "$XS_DIR/out" "$XS_DIR/err" >&2; exit 1; }
# The probe's lines after the first N.
lines_after() { tail -n +"$(($1 + 1))" "$XS_DIR/out"; }
count() { wc -l <"$XS_DIR/out"; }
# Waits for the probe to say exactly these lines after line N (and nothing else).
expect_after() {
  local n=$1 want
  shift
  want=$(printf '%s\n' "$@")
  _xs_retry 5 test "$(lines_after "$n" | wc -l)" -ge "$#"
  sleep 0.6  # room for a line that should not come
  [ "$(lines_after "$n")" = "$want" ] || fail "wanted: $* / got: $(lines_after "$n" | tr '\n' '|')"
}

xs_start 800x600 || exit 1
"$probe" >"$XS_DIR/out" 2>"$XS_DIR/err" &
probe_pid=$!
xs_track "$probe_pid"
xs_wait_line "$XS_DIR/out" '^ready$' || fail "probe did not start"

icon=$(xs_wait_window --class '^tray_probe$') || fail "no icon in the tray"
panel=$(xs_wait_window --class '^trayer$') || fail "no tray"
# The icon sits inside the tray's panel.
read -r ix iy < <(xs_window_center "$icon")
eval "$(xdotool getwindowgeometry --shell "$panel")"
((ix >= X && ix < X + WIDTH && iy >= Y && iy < Y + HEIGHT)) || fail "icon $ix,$iy is not in the tray"
echo "icon at $ix,$iy"

n=$(count)
xs_click "$icon" 1
expect_after "$n" click

sleep 1  # past the double-click interval
n=$(count)
xs_dblclick "$icon" 1
expect_after "$n" click dblclick

sleep 1
n=$(count)
xs_click "$icon" 2  # the middle button does nothing on the tray
expect_after "$n"

n=$(count)
xs_press "$icon" 3
xs_release 3
read -r px py < <(xs_pointer)
xs_wait_line "$XS_DIR/out" '^popup ' || fail "no popup"
expect_after "$n" "popup $px $py"
menu=$(xdotool search --onlyvisible --class '^tray_probe$' | grep -v "^$icon\$" | head -n 1)
[ -n "$menu" ] || fail "the menu is not shown"
[ -n "$shot" ] && xs_screenshot "$shot"
xdotool key --clearmodifiers Escape
expect_after "$n" "popup $px $py" "posted 1024 0 0"

# Exit from the menu: the program ends and takes its icon out of the tray.
n=$(count)
xs_press "$icon" 3
xs_release 3
xs_wait_line "$XS_DIR/out" "popup.*" || fail "no popup"
_xs_retry 5 test "$(xdotool search --onlyvisible --class '^tray_probe$' | wc -l)" -ge 2 || fail "menu not shown again"
xdotool key --clearmodifiers Up Return
for _ in $(seq 50); do kill -0 "$probe_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$probe_pid" 2>/dev/null && fail "probe still running after Exit"
wait "$probe_pid"; rc=$?
[ "$rc" = 0 ] || fail "probe ended with $rc"
[ "$(lines_after "$n")" = "$(printf '%s\n' "popup $px $py" "item Exit" "posted 1024 0 0" bye)" ] ||
  [ "$(lines_after "$n")" = "$(printf '%s\n' "popup $px $py" "item Exit" bye)" ] ||
  fail "exit sequence: $(lines_after "$n" | tr '\n' '|')"
xs_wait_gone "$icon" 5 || fail "icon still in the tray"
echo "PASS"

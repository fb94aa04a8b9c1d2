# shellcheck shell=bash
# Shared by the end-to-end tests of vantrelix.exe under Wine. RUN_TAG is the
# unique name of the test's own folder; DRIVER is the test driver (driver.exe)
# and DRIVE_OUT a file for its output.

# The result lines, counted for the closing "N passed, N failed". Each tells
# the seconds the test has run: the steps under Wine are slow.
passed=0 failed=0
ok() { echo "ok   $* (${SECONDS} s)"; passed=$((passed + 1)); }
bad() { echo "FAIL $* (${SECONDS} s)"; failed=$((failed + 1)); }
# check NAME COMMAND...: one line of the result.
check() {
  local name=$1
  shift
  if "$@"; then ok "$name"; else bad "$name"; fi
}

# drive ACTION...: the driver's action, its output without CRs. Through a
# file: Wine's service processes may keep a pipe's end open.
drive() {
  local status=0
  wine "$DRIVER" "$@" >"$DRIVE_OUT" 2>&1 || status=$?
  tr -d '\r' <"$DRIVE_OUT"
  return "$status"
}
shown() { [ "$(drive shown "$1")" = "$2" ]; }

# until_true SECONDS COMMAND...: true once COMMAND succeeds within SECONDS.
until_true() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

# The program started here shows its path; the tunnel it starts shows only
# its command line, so it is known by its name (the tests run alone).
running() {
  case $1 in
    stunnel-3.8.exe) pgrep -x "$1" >/dev/null ;;
    *) pgrep -f -- "$RUN_TAG.*$1" >/dev/null ;;
  esac
}
gone() { ! running "$1"; }

# The autostart waits for the panel's first activation. openbox does not
# always give a window Wine maps the focus; activating the panel, as a click
# on it would, is the same to the program.
activate_panel() {
  # shellcheck disable=SC2034  # set by the eval, WIDTH alone is read
  local w WIDTH HEIGHT X Y SCREEN
  for w in $(xdotool search --onlyvisible --classname 'vantrelix.exe' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    ((WIDTH > 300)) && xdotool windowactivate "$w" 2>/dev/null
  done
  return 0
}

#!/usr/bin/env bash
# Idle benchmark: how often Vantrelix wakes up while it waits in the tray,
# hidden with a tunnel running, against a minimal Qt window with a tray icon
# (hidden too), side by side in one X session with trayer as the tray, on a
# private D-Bus session. Counts each program's context switches (all its
# threads, voluntary and not) and processor ticks over SECONDS (default 60)
# and prints both and their ratios.
# With --check it ends with status 1 when Vantrelix switches more than
# twice as often as the minimal window (counted as at least 5 switches, so
# that a quiet yardstick does not make a rounding error of it).
# Usage: bench_idle.sh PATH/TO/vantrelix PATH/TO/minimal_tray [SECONDS] [--check]
set -uo pipefail
# shellcheck source=SCRIPTDIR/xsession.sh
source "$(dirname "$0")/xsession.sh"
xs_own_bus "$0" "$@"
program=$1 minimal=$2 seconds=${3:-60} check=${4:-}
shots=""
# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "$0")/panel_lib.sh"
trap xs_cleanup EXIT

# Prints "SWITCHES TICKS" of a process: the context switches of its threads
# and its user and system time in clock ticks.
usage_of() {
  local switches ticks
  switches=$(cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }')
  # Fields 14 and 15 of stat, counted after the command name's closing parenthesis.
  ticks=$(sed 's/.*) //' /proc/"$1"/stat | awk '{ print $12 + $13 }')
  echo "$switches $ticks"
}

xs_start_x 800x600 || exit 1
xs_start_trayer || exit 1

make_run
crlf_lines '[Main]' 'Autostart=YES' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
start_program "" --no-tray
xs_wait_line "$run/args" '^pid ' 10 || fail "the tunnel did not start"
find_tray_icon 10 >/dev/null || fail "no tray icon"
_xs_retry 10 panel_hidden || fail "the panel did not hide"

"$minimal" --hidden >"$XS_DIR/minimal.out" 2>&1 &
minimal_pid=$!
xs_track "$minimal_pid"
_xs_retry 10 xdotool search --onlyvisible --class '^minimal_tray$' || fail "no icon of the minimal window"
sleep 2 # both past their start

read -r p_sw0 p_t0 < <(usage_of "$app_pid")
read -r m_sw0 m_t0 < <(usage_of "$minimal_pid")
sleep "$seconds"
read -r p_sw1 p_t1 < <(usage_of "$app_pid")
read -r m_sw1 m_t1 < <(usage_of "$minimal_pid")
kill -0 "$app_pid" 2>/dev/null || fail "Vantrelix ended"

p_sw=$((p_sw1 - p_sw0)) m_sw=$((m_sw1 - m_sw0)) p_t=$((p_t1 - p_t0)) m_t=$((m_t1 - m_t0))
echo "idle for $seconds s, hidden, tunnel running (Vantrelix) / hidden (minimal tray window)"
echo "vantrelix:    $p_sw context switches, $p_t ticks"
echo "minimal tray: $m_sw context switches, $m_t ticks"
# A count of 0 is taken as 1 in a ratio.
awk -v a="$p_sw" -v b="$m_sw" -v c="$p_t" -v d="$m_t" 'BEGIN {
  printf "context switch ratio: %.2f\ntick ratio: %.2f\n", a / (b ? b : 1), c / (d ? d : 1)
}'
if [ "$check" = --check ]; then
  floor=$((m_sw > 5 ? m_sw : 5))
  ((p_sw <= 2 * floor)) || { echo "FAIL: more than twice the minimal window's switches" >&2; exit 1; }
  echo PASS
fi

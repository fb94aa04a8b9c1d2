#!/usr/bin/env bash
# Start-up benchmark: the time from exec to the panel shown, the processor
# time used by then, and the resident memory, of Vantrelix against a minimal Qt window with a tray icon,
# side by side in one X session with trayer as the tray (on a private D-Bus
# session, as most trayer users have one). The two start in turn, RUNS times
# each after one unmeasured start of each; prints the medians and the ratios.
# Usage: bench_startup.sh PATH/TO/vantrelix PATH/TO/minimal_tray PATH/TO/startup_timer [RUNS]
set -uo pipefail
# shellcheck source=SCRIPTDIR/xsession.sh
source "$(dirname "$0")/xsession.sh"
xs_own_bus "$0" "$@"
program=$1 minimal=$2 timer=$3 runs=${4:-21}
trap xs_cleanup EXIT

xs_start_x 800x600 || exit 1
xs_start_trayer || exit 1
folder=$XS_DIR/run
mkdir -p "$folder"

# One start; appends "MS CPU_MS RSS_KB" to FILE. The panel is 346 pixels wide.
start_once() {
  local file=$1 out
  shift
  printf '[Main]\r\nServer=irc.example.net\r\nPort=6697\r\n[End]\r\n' >"$folder/Vantrel.ini"
  out=$(cd "$folder" && "$timer" 300 500 "$@") || { echo "bench: $1 did not show its window" >&2; exit 1; }
  sed -E 's/ms=([0-9.]+) cpu_ms=([0-9.]+) rss_kb=([0-9]+)/\1 \2 \3/' <<<"$out" >>"$file"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start_once "$XS_DIR/warm" "$program"
start_once "$XS_DIR/warm" "$minimal"
for ((i = 0; i < runs; i++)); do
  start_once "$XS_DIR/program" "$program"
  start_once "$XS_DIR/minimal" "$minimal"
done
column() { cut -d' ' -f"$1" "$XS_DIR/$2" | median; }
p_ms=$(column 1 program) m_ms=$(column 1 minimal)
p_cpu=$(column 2 program) m_cpu=$(column 2 minimal)
p_kb=$(column 3 program) m_kb=$(column 3 minimal)
echo "runs: $runs each, medians"
echo "vantrelix:    $p_ms ms to the panel shown, $p_cpu ms on a processor, $p_kb kB resident"
echo "minimal tray: $m_ms ms to the window shown, $m_cpu ms on a processor, $m_kb kB resident"
awk -v a="$p_ms" -v b="$m_ms" -v c="$p_cpu" -v d="$m_cpu" -v e="$p_kb" -v f="$m_kb" 'BEGIN {
  printf "start-up ratio: %.2f\nprocessor time ratio: %.2f\nresident memory ratio: %.2f\n", a / b, c / d, e / f
}'

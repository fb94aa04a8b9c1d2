#!/usr/bin/env bash
# Start-up under Wine: the time from the start to the window shown, and the
# private memory then, of vantrelix.exe against a minimal Win32 program with a
# window and a tray icon, side by side in one X session (openbox, trayer) and
# one running wineserver. They start in turn, RUNS times each after one
# unmeasured start of each; prints the medians and the ratios.
# Usage: bench_win_startup.sh vantrelix.exe minimal_win32.exe WINEPREFIX [RUNS]
set -uo pipefail
program=$1 minimal=$2 prefix=$3 runs=${4:-11}
export WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
[ -f "$prefix/.vantrelix-ready" ] || "$tools/wine-prefix.sh" boot "$prefix" >/dev/null

dir=$(mktemp -d)
pids=()
cleanup() {
  wineserver -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
display=
for n in $(seq 70 140); do [ -e "/tmp/.X11-unix/X$n" ] || { display=$n; break; }; done
Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
export DISPLAY=:$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & pids+=($!)
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 & pids+=($!)
wineserver -p
wine cmd /c exit >/dev/null 2>&1

now_ms() { date +%s%3N; }

# One start in a fresh folder; appends "MS PRIVATE_KB" to FILE.
start_once() {
  local file=$1 exe=$2 run start pid shown=""
  run=$(mktemp -d "$dir/run.XXXX")
  start=$(now_ms)
  (cd "$run" && exec wine "$exe" >/dev/null 2>&1) &
  local launched=$!
  for _ in $(seq 3000); do
    if xdotool search --onlyvisible --classname "$(basename "$exe")" >/dev/null 2>&1; then
      shown=$(now_ms)
      break
    fi
    sleep 0.005
  done
  [ -n "$shown" ] || { echo "bench: $exe did not show its window" >&2; exit 1; }
  # Wine names the process after the program (cut to 15 characters).
  local name kb=0
  name=$(basename "$exe" | cut -c1-15)
  pid=$(pgrep -n -x "$name" || true)
  [ -n "$pid" ] && kb=$(awk '/^Private_(Clean|Dirty)/ { s += $2 } END { print s + 0 }' "/proc/$pid/smaps_rollup")
  echo "$((shown - start)) ${kb:-0}" >>"$file"
  [ -n "$pid" ] && kill -KILL "$pid"
  wait "$launched" 2>/dev/null
  for _ in $(seq 200); do pgrep -x "$name" >/dev/null || break; sleep 0.02; done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start_once "$dir/warm" "$program"
start_once "$dir/warm" "$minimal"
for ((i = 0; i < runs; i++)); do
  start_once "$dir/program" "$program"
  start_once "$dir/minimal" "$minimal"
done
column() { cut -d' ' -f"$1" "$dir/$2" | median; }
p_ms=$(column 1 program) m_ms=$(column 1 minimal)
p_kb=$(column 2 program) m_kb=$(column 2 minimal)
echo "vantrelix.exe: ${p_ms} ms to the panel, ${p_kb} kB private"
echo "minimal_win32.exe: ${m_ms} ms to its window, ${m_kb} kB private"
awk -v p="$p_ms" -v m="$m_ms" -v pk="$p_kb" -v mk="$m_kb" \
  'BEGIN { printf "ratio: time %.2f, private memory %.2f\n", p / m, (mk > 0 ? pk / mk : 0) }'

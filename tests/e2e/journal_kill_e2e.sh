#!/usr/bin/env bash
# A log-out that kills the program in the middle of its save never leaves a
# torn settings file. The real program runs on a 50 MB settings file whose
# "Autostart=1" its Exit saves as "NO" (one byte longer, so the whole file
# behind it moves). It gets SIGTERM, then SIGKILL at a random moment within
# the save, as a session manager does at log-out; the next start must find
# the file byte for byte as it was before the save or as a whole save leaves
# it.
#   journal_kill_e2e.sh PROGRAM [TRIES]
set -uo pipefail
program=$1
tries=${2:-20}
shots=""
# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "$0")/panel_lib.sh"
trap xs_cleanup EXIT
xs_start || exit 1

# [Main], the six keys the panel saves, then 50 MB of lines kept by hand.
old=$XS_DIR/old.ini
{
  crlf_lines "[Main]" "Autostart=1" "Systemstart=NO" "Server=irc.example.net" "Port=6697" \
    "ServiceBind=127.0.0.1" "ServerName=Example"
  yes $'Note=kept by hand, never read by the program\r' | head -n 1100000
  crlf_lines "[End]"
} >"$old"

# Starts the program in $run on a copy of FILE and waits for its panel.
start_on() {
  cp "$1" "$run/Vantrel.ini"
  rm -f "$run/Vantrel.ini-journal"
  start_program 60 --no-tray
}

# A save nobody kills gives the new file, and tells how long a save takes.
make_run --no-tunnel
start_on "$old"
begin=$(date +%s%N)
kill -TERM "$app_pid"
wait_exit "$app_pid" || fail "the save did not end the program"
wait "$app_pid"
save_ms=$((($(date +%s%N) - begin) / 1000000))
new=$XS_DIR/new.ini
cp "$run/Vantrel.ini" "$new"
cmp -s "$old" "$new" && fail "the save changed nothing"
[ -e "$run/Vantrel.ini-journal" ] && fail "a whole save left its journal"
echo "a whole save takes $save_ms ms"
window=$((save_ms > 160 ? save_ms : 160))

torn=0 as_old=0 as_new=0
for ((i = 1; i <= tries; i++)); do
  start_on "$old"
  delay=$((RANDOM % (window + 1)))
  kill -TERM "$app_pid"
  sleep "$(printf '0.%03d' "$delay")"
  kill -KILL "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  # The next start plays back what the killed save left; then it is killed
  # too, before it could save anything.
  start_program 60 --no-tray
  kill -KILL "$app_pid"
  wait "$app_pid" 2>/dev/null
  if cmp -s "$run/Vantrel.ini" "$old"; then
    ((as_old++))
  elif cmp -s "$run/Vantrel.ini" "$new"; then
    ((as_new++))
  else
    ((torn++))
    echo "try $i, killed ${delay} ms after SIGTERM: the file is torn"
    cmp "$run/Vantrel.ini" "$old" | head -2
  fi
  [ -e "$run/Vantrel.ini-journal" ] && { ((torn++)); echo "try $i: a journal was left"; }
done
echo "$tries kills: $as_old as before the save, $as_new as after it, $torn torn"
((torn == 0)) || fail "$torn of $tries kills left a torn settings file"
echo "1 passed, 0 failed"

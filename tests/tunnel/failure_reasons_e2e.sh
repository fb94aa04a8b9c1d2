#!/usr/bin/env bash
# Why the tunnel does not work, as the user learns it: the real program with
# the real stunnel-3.8.exe (stunnel 5) and real TLS on loopback, in a private
# X session with a tray and a D-Bus session bus on which a stand-in
# notification service records every Notify call. For each failure:
#  - a notification names the reason in plain words, once per reason even
#    when the client retries;
#  - the tunnel log ($XDG_STATE_HOME/vantrelix/tunnel.log, mode 0600) holds
#    stunnel's own line.
# Failures: the server is down; its certificate is not trusted; it is made
# out for another name; port 6667 is taken by another program; stunnel is
# not installed; the tunnel program is missing; the tunnel is killed. And
# what is no failure, or not that one: a server whose first address refuses
# and whose second answers; a certificate whose subject holds stunnel's
# words and markup; a message that holds markup reaches the notification
# service as entities. A local port typed as "1669x" is refused by the panel
# itself, before any tunnel starts.
# Trusting a server of the user's own: a self-signed server trusted through
# the notification's "Trust..." action (the stand-in service chooses it) and
# the dialog, after which an IRC line passes; the same server with another
# certificate: told as changed, nothing passes, the dialog refused and then
# accepted from the tray menu; a private CA's certificate as the trusted
# file; a name mismatch under that CA; a trusted file that is no certificate.
# Then a tunnel that writes a large burst: it never stalls, the log
# stays near 1 MB, and the program still answers.
#
# Usage: failure_reasons_e2e.sh PATH/TO/vantrelix [SCREENSHOT-DIR]
#   (the real stunnel-3.8.exe lies beside the program, as the build puts it)
set -uo pipefail

program=$1
shots=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

# A session bus of its own: the stand-in service must not meet a real one.
if [ -z "${VANTRELIX_TEST_OWN_BUS:-}" ]; then
  VANTRELIX_TEST_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
bus=$DBUS_SESSION_BUS_ADDRESS

# shellcheck source=SCRIPTDIR/tunnel_lib.sh
. "$here/tunnel_lib.sh"
# shellcheck source=SCRIPTDIR/../e2e/panel_lib.sh
. "$here/../e2e/panel_lib.sh"

local_port=6667
shim=$(dirname "$program")/stunnel-3.8.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrelix-reasons.XXXXXX")
notes=$work/notes.log
: >"$notes"

cleanup() {
  [ -n "${app_pid:-}" ] && tunnel_end "$app_pid"
  tunnel_cleanup
  xs_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

started=$SECONDS
phase() { echo "--- $1 ($((SECONDS - started)) s)"; }

[ -x "$shim" ] || tunnel_fail "no stunnel-3.8.exe beside $program"
tunnel_port_is_free "$local_port" ||
  tunnel_fail "port $local_port is taken on this machine; the program's tunnel listens there"

phase "certificates, TLS IRC servers, a CA that signed neither"
tunnel_start_test_servers "$work"
mkdir "$work/stranger"
tunnel_make_test_ca "$work/stranger"
dead_port=$(tunnel_free_port)

phase "X session, D-Bus session, stand-in notification service"
xs_start 800x600 || exit 1
# xs_start cuts the program off from any bus; this test gives it the private one.
export DBUS_SESSION_BUS_ADDRESS=$bus
/usr/bin/python3 "$here/notify_standin.py" "$notes" &
standin=$!
tunnel_track "$standin"
xs_wait_line "$notes" '^ready$' 10 || tunnel_fail "the stand-in notification service did not start"
empty_path=$work/empty-path
mkdir "$empty_path"

# ---- one run of the program

# new_run NAME [--no-tunnel | --stand-in]: a folder with the program and the
# real tunnel program beside it (or none, or the stand-in of panel_lib.sh).
new_run() {
  run_name=$1
  case ${2:-} in
    --stand-in) make_run ;;
    *)
      make_run --no-tunnel
      [ "${2:-}" = --no-tunnel ] || cp "$shim" "$run/stunnel-3.8.exe"
      ;;
  esac
  state=$run/state
  log=$state/vantrelix/tunnel.log
  notes_seen=$(wc -l <"$notes")
}

# settings AUTOSTART HOST PORT: the run's Vantrel.ini, CR LF after every line.
settings() {
  printf '%s\r\n' "[Main]" "Autostart=$1" "Systemstart=NO" "Server=$2" "Port=$3" \
    "ServiceBind=127.0.0.1" "ServerName=test" "Servers=0" "[End]" >"$run/Vantrel.ini"
}

# launch [ENV...]: starts ./vantrelix in the run's folder with its own state
# folder and the test CA, under the file size limit $file_limit (in KB; none
# when empty); waits for the tray icon.
file_limit=
launch() {
  (cd "$run" && ulimit -f "${file_limit:-unlimited}" && exec env XDG_STATE_HOME="$state" VANTRELIX_CA_FILE="$work/ca.pem" "$@" \
    ./vantrelix) >"$run/out" 2>&1 &
  app_pid=$!
  tray_icon=$(find_tray_icon 10) || fail "no tray icon"
}

# finish: ends the program (SIGTERM leaves through Exit) and reaps it.
finish() {
  tunnel_end "$app_pid"
  app_pid=
}

# The notifications recorded since the run began.
run_notes() { tail -n +"$((notes_seen + 1))" "$notes"; }
# note_says REGEX: waits up to 10 s for a notification of this run whose
# summary and body match REGEX (grep -E).
note_says() {
  local _
  for _ in $(seq 100); do
    run_notes | grep -qE -- "^notify	[^	]*	Vantrelix	.*$1" && return 0
    sleep 0.1
  done
  return 1
}
notes_matching() { run_notes | grep -cE -- "$1"; }
log_holds() { grep -qF -- "$1" "$log" 2>/dev/null; }
log_private() { [ "$(stat -c %a "$log")" = 600 ] && [ "$(stat -c %a "$state/vantrelix")" = 700 ]; }

# expect NOTE-REGEX LOG-TEXT: the notification and the log line of this run.
expect() {
  tunnel_check "$run_name: the notification says: $1" note_says "$1"
  tunnel_check "$run_name: the log holds stunnel's line: $2" log_holds "$2"
  tunnel_check "$run_name: the log file is the user's alone" log_private
  if [ "$tunnel_failures" -gt 0 ]; then
    echo "--- notifications:"; run_notes
    echo "--- program output:"; cat "$run/out"
    echo "--- log:"; tail -n 20 "$log" 2>/dev/null
    exit 1
  fi
}

client() {
  tunnel_irc_client 127.0.0.1 "$local_port" --nick vantrelix --timeout 5 >/dev/null 2>&1
}

# ---- connections that fail while the tunnel runs

phase "the server is down"
new_run down
settings YES localhost "$dead_port"
launch
tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
# A client that retries: three attempts, one notification.
client; client; client
expect "refused it" "Connection refused"
tunnel_check "down: one notification for three refused connections" \
  test "$(notes_matching 'refused it')" = 1
shot down-notification.png
finish

phase "the certificate is not trusted"
new_run untrusted
settings YES localhost "$TUNNEL_LOCALHOST_PORT"
launch VANTRELIX_CA_FILE="$work/stranger/ca.pem"
tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
client
expect "certificate of localhost is not trusted \(unable to get local issuer certificate\)" \
  "CERT: Pre-verification error: unable to get local issuer certificate"
finish

phase "the certificate is made out for another name"
new_run other-name
settings YES localhost "$TUNNEL_OTHER_PORT"
launch
tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
client
expect "is not made out for localhost" "CERT: Subject checks failed"
finish

phase "a server whose first address refuses"
# dual.vantrelix.test stands for ::1 (nothing listens there: refused) and then
# 127.0.0.1 (the server), as "localhost" does on many machines; the name is
# given by an /etc/hosts of the program's own, in a mount namespace.
tunnel_make_server_cert "$work" dual "DNS:dual.vantrelix.test"
tunnel_start_irc_server "$work/dual.pem" "$work/dual.key" "$work/dual-server.log"
dual_port=$TUNNEL_IRC_PORT
printf '%s\n' "::1 dual.vantrelix.test" "127.0.0.1 dual.vantrelix.test" >"$work/hosts"
# own_hosts COMMAND...: runs COMMAND with $work/hosts as /etc/hosts.
own_hosts=(unshare --mount)
[ "$(id -u)" = 0 ] || own_hosts=(unshare --user --map-root-user --mount)
# shellcheck disable=SC2016  # the inner shell expands them
if "${own_hosts[@]}" sh -c 'mount --bind "$1" /etc/hosts && getent ahosts dual.vantrelix.test' \
  sh "$work/hosts" 2>/dev/null | head -n 1 | grep -q '^::1 '; then
  new_run dual-address
  settings YES dual.vantrelix.test "$dual_port"
  # shellcheck disable=SC2016  # the inner shell expands them
  launch "${own_hosts[@]}" sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$work/hosts"
  tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
  reply=$(tunnel_irc_client 127.0.0.1 "$local_port" --nick dual --timeout 10)
  status=$?
  tunnel_check "dual-address: the IRC session works" tunnel_is_welcome "$status" "$reply" dual
  tunnel_check "dual-address: stunnel tried ::1 first" log_holds "s_connect: connect ::1:$dual_port: Connection refused"
  tunnel_check "dual-address: stunnel then connected to 127.0.0.1" log_holds "s_connect: connected 127.0.0.1:$dual_port"
  finish
  tunnel_check "dual-address: nothing was notified" test "$(notes_matching '^notify')" = 0
  tunnel_check "dual-address: the log tells no failure" test "$(grep -c 'Connection failed' "$log")" = 0
  # The program's end stopped the tunnel: the log's last line says so.
  tunnel_check "dual-address: the log ends with the tunnel's stop" \
    grep -q "vantrelix: tunnel stopped as the program ends$" <(tail -n 1 "$log")
  # Each line names the instance's folder.
  tunnel_check "dual-address: every line in the log names its folder" \
    test "$(grep -vcF "[$(cd "$run" && pwd -P)] " "$log")" = 0
else
  echo "skip a server whose first address refuses: no mount namespace here for a hosts file of its own"
fi

phase "a certificate whose subject holds markup and stunnel's words"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -keyout "$work/spoof.key" -out "$work/spoof.pem" \
  -subj "/CN=<b>spoof<\\/b> s_connect: connect x: Connection refused (111)/O=CERT: Subject checks failed" \
  2>/dev/null || tunnel_fail "openssl could not make the spoofing certificate"
tunnel_start_irc_server "$work/spoof.pem" "$work/spoof.key" "$work/spoof-server.log"
new_run spoof
settings YES localhost "$TUNNEL_IRC_PORT"
launch
tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
client
expect "certificate of localhost is not trusted \(self.signed certificate\)" "Rejected by CERT at depth=0"
tunnel_check "spoof: the subject's words made no notification" test "$(notes_matching '^notify')" = 1
finish

phase "the tunnel is killed"
new_run killed
settings YES localhost "$TUNNEL_LOCALHOST_PORT"
launch
tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
read -r tunnel_pid _ < <(cat /proc/"$app_pid"/task/*/children)
tunnel_check "killed: the tunnel is stunnel" tunnel_is_stunnel "$tunnel_pid"
kill -KILL "$tunnel_pid"
expect "The tunnel was killed \(signal 9\)\. See the tunnel log $log\.$" \
  "vantrelix: tunnel ended by itself, killed (signal 9)"
finish

phase "a stunnel-3.8.exe message that holds markup"
new_run markup
settings YES localhost "$TUNNEL_LOCALHOST_PORT"
launch VANTRELIX_CA_FILE="$work/<b>ca</b>.pem"
# The notification service reads the body as markup: it gets entities.
expect "cannot read CA file '$work/&lt;b&gt;ca&lt;/b&gt;\.pem'$" "cannot read CA file '$work/<b>ca</b>.pem'"
finish

# ---- tunnels that end by themselves

phase "port $local_port is taken by another program"
/usr/bin/python3 -c 'import socket, time
s = socket.socket()
s.bind(("127.0.0.1", 6667))
s.listen(1)
time.sleep(120)' &
squatter=$!
tunnel_track "$squatter"
tunnel_wait_listening "$local_port" "$squatter" 10 || fail "the other program does not listen"
new_run port-taken
settings YES localhost "$TUNNEL_LOCALHOST_PORT"
launch
expect "127\.0\.0\.1:6667 is already in use by another program" "Address already in use"
# stunnel dumps its debug lines when it cannot listen: they stay out of the log.
tunnel_check "port-taken: the log holds no debug dump" test "$(grep -cF -e '[ ] ' -e 'errno:' "$log")" = 0
finish
tunnel_stop "$squatter"

phase "the local port typed as 1669x"
new_run bad-port
settings NO localhost "$TUNNEL_LOCALHOST_PORT"
launch
panel=$(xs_wait_window --name "$PANEL" 15) || fail "no panel"
click_panel 304 43 # GroupBox1 190,0 + Edit4 83,34 (63 x 18)
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 1669x
click_panel "${START_BUTTON[@]}"
# The panel refuses the field itself, with an error box that names it; no
# tunnel starts, so there is nothing to notify or log.
box=$(xs_wait_window --name '^Vantrelix$' 10) || fail "bad-port: no error box"
shot bad-port-box.png
tunnel_check "bad-port: no tunnel was started" test ! -s "$log"
tunnel_check "bad-port: nothing was notified" test "$(notes_matching '^notify')" = 0
tunnel_check "bad-port: the box closes" close_box "$box"
finish

phase "stunnel is not installed"
new_run no-stunnel
tunnel_launcher_without_known_stunnels "$shim" "$run/stunnel-3.8.exe"
settings YES localhost "$TUNNEL_LOCALHOST_PORT"
launch PATH="$empty_path"
expect "stunnel is missing; install the stunnel4 package" "stunnel is not installed"
finish

phase "the tunnel program is missing"
new_run no-tunnel --no-tunnel
settings YES localhost "$TUNNEL_LOCALHOST_PORT"
launch PATH="$empty_path"
expect "cannot be started: stunnel-3\.8\.exe: No such file or directory" \
  "cannot be started: stunnel-3.8.exe: No such file or directory"
finish

# ---- a tunnel that writes a large burst

# burst_run NAME LINES: a run whose stand-in tunnel writes LINES lines of 120
# bytes, far more than a pipe holds, then marks that it got through.
burst_run() {
  new_run "$1" --stand-in
  cat >"$run/stunnel-3.8.exe" <<EOF
#!/bin/sh
{ echo "pid \$\$"; for a in "\$@"; do echo "arg \$a"; done; } >>"$run/args"
/usr/bin/python3 -c 'import sys
line = "LOG5[0]: " + "x" * 110 + "\n"
for _ in range($2): sys.stderr.write(line)
sys.stderr.flush()'
echo done >"$run/burst-done"
exec sleep 600
EOF
  settings YES localhost "$TUNNEL_LOCALHOST_PORT"
}

phase "a burst of output"
burst_run burst 100000
launch
tunnel_check "burst: the tunnel got through 12 MB of output" xs_wait_line "$run/burst-done" '^done$' 60
sleep 1
size=$(stat -c %s "$log" 2>/dev/null || echo 0)
echo "     log size after the burst: $size bytes"
tunnel_check "burst: the log was cut back (at most 1 MB + one write)" test "$size" -le $((1024 * 1024 + 300 * 1024))
tunnel_check "burst: the log holds the burst" test "$size" -ge $((256 * 1024))
tunnel_check "burst: the log file is the user's alone" log_private
tunnel_check "burst: no notification for ordinary lines" test "$(run_notes | wc -l)" = 0
tunnel_check "burst: the program still runs" tunnel_alive "$app_pid"
finish

phase "a burst against a file size limit of 200 KB (ulimit -f)"
burst_run limited 20000
file_limit=200
launch
file_limit=
tunnel_check "limited: the tunnel got through 2.4 MB of output" \
  xs_wait_line "$run/burst-done" '^done$' 60
sleep 1
size=$(stat -c %s "$log" 2>/dev/null || echo 0)
echo "     log size: $size bytes"
tunnel_check "limited: the log stopped at the limit" test "$size" -le $((200 * 1024))
tunnel_check "limited: the log holds what fitted" test "$size" -ge $((100 * 1024))
tunnel_check "limited: the program still runs" tunnel_alive "$app_pid"
finish

# ---- trusting a server of the user's own

phase "servers of the user's own, with self-signed certificates"
tunnel_make_self_signed "$work" own bouncer
tunnel_make_self_signed "$work" own-new bouncer
tunnel_start_irc_server "$work/own.pem" "$work/own.key" "$work/own-server.log"
own_server=$TUNNEL_IRC_PID
own_port=$TUNNEL_IRC_PORT

# The pin of localhost:PORT in this run's settings folder.
pin_of() { echo "$run/trusted/localhost_$1.pem"; }
fingerprint() { openssl x509 -noout -fingerprint -sha256 -in "$1" 2>/dev/null | cut -d= -f2; }
# pinned PORT CERT: the pin of localhost:PORT holds CERT.
pinned() { [ -n "$(fingerprint "$2")" ] && [ "$(fingerprint "$(pin_of "$1")")" = "$(fingerprint "$2")" ]; }
pin_private() {
  [ "$(stat -c %a "$(pin_of "$1")")" = 600 ] && [ "$(stat -c %a "$run/trusted")" = 700 ]
}
# The notification of this run that matches REGEX came with a "Trust..." action.
offered_trust() {
  run_notes | grep -A2 -E -- "^notify	.*$1" | grep -qE $'^actions\t[0-9]+\t.*trust='
}
# trust_dialog SERVER: waits for the trust dialog of SERVER (sets dialog).
trust_dialog() {
  dialog=$(xs_wait_window --name "^Vantrelix - Trust certificate of $1\$" 15)
}
# dialog_read LOG LINES: the dialog's own handshake reached the server (its
# LOG grew past LINES with a connection), so the certificate is shown.
dialog_read() {
  local _
  for _ in $(seq 100); do
    tail -n +"$(($2 + 1))" "$1" | grep -q '^closed' && { sleep 0.3; return 0; }
    sleep 0.1
  done
  return 1
}
dialog_key() {
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key --clearmodifiers "$1"
}
# press_trust PORT CERT: Alt+T in the dialog until the pin holds CERT.
press_trust() {
  local _
  for _ in $(seq 20); do
    pinned "$1" "$2" && return 0
    dialog_key alt+t
    sleep 0.5
  done
  pinned "$1" "$2"
}
# An IRC line passes through the tunnel (it may be starting again).
line_passes() {
  local reply status _
  for _ in $(seq 20); do
    reply=$(tunnel_irc_client 127.0.0.1 "$local_port" --nick trusted --timeout 5 2>/dev/null)
    status=$?
    tunnel_is_welcome "$status" "$reply" trusted && return 0
    sleep 0.5
  done
  return 1
}
no_line_passes() {
  local reply status
  reply=$(tunnel_irc_client 127.0.0.1 "$local_port" --nick trusted --timeout 5 2>/dev/null)
  status=$?
  tunnel_is_nothing "$status" "$reply"
}

phase "a self-signed server, trusted from the notification"
new_run self-signed
settings YES localhost "$own_port"
echo trust >"$notes.invoke" # the stand-in service chooses "Trust..." when offered
launch
tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
seen=$(wc -l <"$work/own-server.log")
no_line_passes || fail "self-signed: a line passed before the trust"
expect "certificate of localhost is not trusted \(self-signed certificate\)" \
  "CERT: Pre-verification error: self-signed certificate"
tunnel_check "self-signed: the notification offers Trust" offered_trust "not trusted"
tunnel_check "self-signed: the stand-in chose it" xs_wait_line "$notes" $'^invoked\t' 10
rm -f "$notes.invoke"
trust_dialog "localhost:$own_port" || fail "self-signed: no trust dialog after the notification's action"
dialog_read "$work/own-server.log" "$seen" || fail "self-signed: the dialog did not read the certificate"
shot trust-dialog.png
tunnel_check "self-signed: Trust stores the server's certificate" press_trust "$own_port" "$work/own.pem"
tunnel_check "self-signed: the trusted file is private" pin_private "$own_port"
tunnel_check "self-signed: the dialog closed" xs_wait_gone "$dialog" 5
tunnel_check "self-signed: the log tells the trust" log_holds "is trusted now"
tunnel_check "self-signed: after the trust an IRC line passes" line_passes

phase "the same server with another certificate"
tunnel_stop "$own_server"
tunnel_start_irc_server "$work/own-new.pem" "$work/own-new.key" "$work/own-server.log" "$own_port"
tunnel_check "changed: nothing passes" no_line_passes
tunnel_check "changed: the notification says it changed and may be intercepted" note_says \
  "certificate of localhost:$own_port changed since you trusted it\. Someone may be intercepting"
tunnel_check "changed: the notification offers Trust" offered_trust "changed since"
# Refused in the dialog, opened from the tray menu's last row.
seen=$(wc -l <"$work/own-server.log")
open_tray_menu trust-menu.png || fail "changed: no tray menu"
eval "$(xdotool getwindowgeometry --shell "$tray_menu")"
xs_click --at $((X + WIDTH / 2)) $((Y + HEIGHT - 12))
trust_dialog "localhost:$own_port" || fail "changed: the tray menu opened no trust dialog"
dialog_read "$work/own-server.log" "$seen" || fail "changed: the dialog did not read the certificate"
shot trust-dialog-changed.png
dialog_key Escape
tunnel_check "changed: Escape closes the dialog" xs_wait_gone "$dialog" 5
tunnel_check "changed: refused, the old certificate stays trusted" pinned "$own_port" "$work/own.pem"
tunnel_check "changed: still nothing passes" no_line_passes
# Accepted: the new certificate is trusted instead.
seen=$(wc -l <"$work/own-server.log")
open_tray_menu trust-menu-again.png || fail "changed: no tray menu"
eval "$(xdotool getwindowgeometry --shell "$tray_menu")"
xs_click --at $((X + WIDTH / 2)) $((Y + HEIGHT - 12))
trust_dialog "localhost:$own_port" || fail "changed: the tray menu opened no trust dialog"
dialog_read "$work/own-server.log" "$seen" || fail "changed: the dialog did not read the certificate"
tunnel_check "changed: Trust stores the new certificate" press_trust "$own_port" "$work/own-new.pem"
tunnel_check "changed: after the trust an IRC line passes" line_passes
finish

phase "a private CA as the trusted file"
new_run private-ca
mkdir -m 700 "$run/trusted"
cp "$work/ca.pem" "$(pin_of "$TUNNEL_LOCALHOST_PORT")"
settings YES localhost "$TUNNEL_LOCALHOST_PORT"
launch VANTRELIX_CA_FILE="$work/stranger/ca.pem"
tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
tunnel_check "private-ca: an IRC line passes" line_passes
finish

phase "a name mismatch under the private CA"
new_run ca-other-name
mkdir -m 700 "$run/trusted"
cp "$work/ca.pem" "$(pin_of "$TUNNEL_OTHER_PORT")"
settings YES localhost "$TUNNEL_OTHER_PORT"
launch VANTRELIX_CA_FILE="$work/stranger/ca.pem"
tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
tunnel_check "ca-other-name: nothing passes" no_line_passes
expect "is not made out for localhost" "CERT: Subject checks failed"
tunnel_check "ca-other-name: no Trust is offered" test "$(notes_matching $'^actions\t')" = 0
finish

phase "a trusted file that holds no certificate"
new_run bad-pin
mkdir -m 700 "$run/trusted"
echo "not a certificate" >"$(pin_of "$TUNNEL_LOCALHOST_PORT")"
settings YES localhost "$TUNNEL_LOCALHOST_PORT"
launch
expect "The tunnel stopped: the trusted certificate trusted/localhost_$TUNNEL_LOCALHOST_PORT\.pem of localhost:$TUNNEL_LOCALHOST_PORT does not hold a PEM certificate" \
  "does not hold a PEM certificate; the connection is refused"
finish

phase "no notification service: a click on the balloon opens the dialog"
tunnel_stop "$standin"
new_run balloon
settings YES localhost "$own_port"
launch
tunnel_wait_listening "$local_port" "$app_pid" 20 || fail "the tunnel does not listen"
tunnel_check "balloon: nothing passes" no_line_passes
tunnel_check "balloon: the reason is in the log" log_holds "is not trusted (self-signed certificate)"
# The balloon is the program's tooltip-type window (balloon_shown).
balloon=
for _ in $(seq 100); do
  for w in $(xdotool search --onlyvisible --class '^vantrelix$' 2>/dev/null); do
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && balloon=$w
  done
  [ -n "$balloon" ] && break
  sleep 0.1
done
[ -n "$balloon" ] || fail "balloon: no balloon came"
shot trust-balloon.png
xs_click "$balloon"
trust_dialog "localhost:$own_port" || fail "balloon: its click opened no trust dialog"
dialog_key Escape
tunnel_check "balloon: Escape closes the dialog" xs_wait_gone "$dialog" 5
tunnel_check "balloon: nothing was trusted" test ! -e "$run/trusted"
finish

phase "done"
tunnel_summary "in $((SECONDS - started)) s"

#!/usr/bin/env bash
# The installed Vantrelix end to end over real TLS on loopback:
#  - `cmake --install` lays out bin/vantrelix, an executable
#    libexec/vantrelix/stunnel-3.8.exe,
#    the desktop entry and the 16x16 icon in the freedesktop places;
#  - the installed program, started in a folder whose Vantrel.ini autostarts
#    towards localhost and a test TLS IRC server, with a PATH that does not
#    hold the install's folders, finds its tunnel in ../libexec/vantrelix; a plain client
#    at 127.0.0.1:6667 sends NICK and gets the 001 welcome back through it;
#  - against a server certificate for another host name nothing comes through;
#  - Exit from the tray menu ends the program with status 0, leaves no tunnel
#    process and frees port 6667.
# The CA and the server certificates are made with openssl at test time; the
# program gets the CA through VANTRELIX_CA_FILE, which its tunnel reads.
#
# Usage: vantrelix_tls_e2e.sh CMAKE BUILD-DIR [SCREENSHOT-DIR]
set -uo pipefail

cmake=$1
build=$2
shots=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/tunnel_lib.sh
. "$here/tunnel_lib.sh"
# shellcheck source=SCRIPTDIR/../e2e/panel_lib.sh
. "$here/../e2e/panel_lib.sh"

# The program's local port: its panel starts with it and does not save it.
local_port=6667
marker=vantrelix-tls-e2e-$$-$RANDOM
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrelix-tls-e2e.XXXXXX")

# Any process of this test still running: the program first (it ends its
# tunnel on SIGTERM), then whatever carries the marker (a tunnel left
# behind), the servers, and the X session last.
cleanup() {
  local pids
  [ -n "${app_pid:-}" ] && tunnel_end "$app_pid"
  pids=$(tunnel_marked_pids "$marker")
  # shellcheck disable=SC2086  # one word per pid
  [ -n "$pids" ] && tunnel_end $pids
  tunnel_cleanup
  xs_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

started=$SECONDS
# Stops at once: the later steps need this one.
must() {
  local what=$1
  shift
  tunnel_check "$what" "$@" || {
    [ -n "${run:-}" ] && [ -f "$run/out" ] && { echo "--- program output:"; cat "$run/out"; }
    exit 1
  }
}
phase() { echo "--- $1 ($((SECONDS - started)) s)"; }

# ---- installation

phase "install"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; tunnel_fail "cmake --install failed"; }
program=$prefix/bin/vantrelix
tunnel_check "bin/vantrelix is an executable" test -f "$program" -a -x "$program"
tunnel_check "libexec/vantrelix/stunnel-3.8.exe is an executable" \
  test -f "$prefix/libexec/vantrelix/stunnel-3.8.exe" -a -x "$prefix/libexec/vantrelix/stunnel-3.8.exe"
desktop=$prefix/share/applications/vantrelix.desktop
tunnel_check "share/applications/vantrelix.desktop" test -f "$desktop"
tunnel_check "share/icons/hicolor/16x16/apps/vantrelix.png" \
  test -f "$prefix/share/icons/hicolor/16x16/apps/vantrelix.png"
tunnel_check "bin/vantrelix-launch is an executable" \
  test -f "$prefix/bin/vantrelix-launch" -a -x "$prefix/bin/vantrelix-launch"
tunnel_check "the desktop entry starts vantrelix-launch by name" grep -qx 'Exec=vantrelix-launch' "$desktop"
tunnel_check "the desktop entry names the installed icon" grep -qx 'Icon=vantrelix' "$desktop"
if command -v desktop-file-validate >/dev/null; then
  tunnel_check "desktop-file-validate accepts the entry" desktop-file-validate "$desktop"
else
  echo "skip desktop-file-validate (package desktop-file-utils not installed)"
fi
[ "$tunnel_failures" = 0 ] || exit 1

# The program must find its own tunnel: no PATH entry holds the install's
# folders, and none offers another stunnel-3.8.exe.
run_path=$(tr ':' '\n' <<<"$PATH" | grep -vxF -e "$prefix/bin" -e "$prefix/libexec/vantrelix" | paste -sd:)
if PATH=$run_path command -v stunnel-3.8.exe >/dev/null; then
  tunnel_fail "PATH offers $(PATH=$run_path command -v stunnel-3.8.exe): the test cannot show that the program finds its own tunnel"
fi

# ---- the TLS side

phase "certificates and TLS IRC servers"
tunnel_start_test_servers "$work"
localhost_server=$TUNNEL_LOCALHOST_PORT
other_server=$TUNNEL_OTHER_PORT

if ! tunnel_port_is_free "$local_port"; then
  tunnel_fail "port $local_port is taken on this machine; Vantrelix's tunnel listens on 127.0.0.1:$local_port (fixed by the program), so free that port and run again"
fi

phase "X session"
xs_start 800x600 || exit 1

# ---- helpers for one run of the program

tunnel_pids_of_test() { tunnel_marked_stunnel_pids "$marker"; }
no_tunnel_left() { [ -z "$(tunnel_pids_of_test)" ]; }
parent_of() { awk '$1 == "PPid:" { print $2 }' "/proc/$1/status" 2>/dev/null; }
is_child_of_program() { [ "$(parent_of "$1")" = "$app_pid" ]; }
program_ended() {
  local _
  for _ in $(seq 100); do
    tunnel_alive "$app_pid" || return 0
    sleep 0.1
  done
  return 1
}

# Exit from the tray menu: a right click on the icon opens it, and Up from
# the top reaches its last item, "Exit".
exit_from_tray_menu() {
  open_tray_menu "${run_name}-menu.png" || return 1
  xdotool key --clearmodifiers Up Return
}

# client NAME: a plain IRC client at the local port; sets reply and status.
client() {
  reply=$(tunnel_irc_client 127.0.0.1 "$local_port" --nick vantrelix --timeout 10 2>"$work/$1.client.err")
  status=$?
  [ -s "$work/$1.client.err" ] && echo "     client: $(cat "$work/$1.client.err")"
  return 0
}

# write_settings DIR SERVER-PORT DESCRIPTION: a Vantrel.ini that autostarts
# towards localhost:SERVER-PORT, CR LF after every line.
write_settings() {
  local entry="localhost:$2*$3"
  printf '%s\r\n' "[Main]" "Autostart=YES" "Systemstart=NO" "Server=$entry" "Port=$2" \
    "ServiceBind=127.0.0.1" "ServerName=$3" "Servers=1" "Server1=$entry" "[End]" >"$1/Vantrel.ini"
}

# start_run NAME SERVER-PORT: the installed program in a fresh folder with
# its settings; waits until its tunnel listens on the local port.
start_run() {
  run_name=$1
  run=$work/$1
  mkdir "$run"
  write_settings "$run" "$2" "$1"
  (cd "$run" && exec env PATH="$run_path" VANTRELIX_CA_FILE="$work/ca.pem" \
    VANTRELIX_TEST_RUN="$marker" "$program") >"$run/out" 2>&1 &
  app_pid=$!
  must "$1: tray icon shown" find_tray_icon 10 >/dev/null
  tray_icon=$(find_tray_icon 10)
  must "$1: tunnel listens on 127.0.0.1:$local_port" tunnel_wait_listening "$local_port" "$app_pid" 20
  tunnel=$(tunnel_pids_of_test)
  must "$1: one tunnel process runs" test "$(wc -w <<<"$tunnel")" = 1
  tunnel_check "$1: the tunnel is the program's child" is_child_of_program "$tunnel"
  tunnel_check "$1: the tunnel holds the listening socket" tunnel_pid_listens "$tunnel" "$local_port"
  tunnel_check "$1: the autostart hid the panel" _xs_retry 5 panel_hidden
}

# end_run: Exit from the tray menu; status 0, no tunnel, the port free.
end_run() {
  local rc
  must "$run_name: tray menu opened" exit_from_tray_menu
  must "$run_name: Exit ended the program" program_ended
  wait "$app_pid"
  rc=$?
  app_pid=
  tunnel_check "$run_name: exit status 0" test "$rc" = 0
  tunnel_check "$run_name: no tunnel process remains" no_tunnel_left
  tunnel_check "$run_name: port $local_port is free" tunnel_port_is_free "$local_port"
  tunnel_check "$run_name: Exit kept Autostart in Vantrel.ini" grep -q $'^Autostart=YES\r$' "$run/Vantrel.ini"
  tunnel_check "$run_name: Exit saved the host as the server" grep -q $'^Server=localhost\r$' "$run/Vantrel.ini"
  if [ "$tunnel_failures" -gt 0 ]; then
    echo "--- program output:"
    cat "$run/out"
    echo "--- Vantrel.ini:"
    cat -A "$run/Vantrel.ini"
  fi
}

# ---- run 1: localhost with its own certificate: the welcome comes through

phase "run 1: autostart towards localhost:$localhost_server"
start_run localhost "$localhost_server"
client localhost
echo "     welcome line: $reply"
tunnel_check "localhost: the 001 welcome came through" tunnel_is_welcome "$status" "$reply" vantrelix
tunnel_check "localhost: the server saw SNI localhost" \
  test "$(tunnel_last_connection "$work/localhost-server.log")" = "connection sni=localhost"
# The tooltip of the running tunnel, with the panel hidden.
read -r x y < <(xs_window_center "$tray_icon")
xdotool mousemove "$x" "$y"
sleep 1.5
shot localhost-running.png
phase "run 1: Exit"
end_run

# ---- run 2: a certificate for another host name: nothing comes through

phase "run 2: autostart towards localhost:$other_server (certificate for other.invalid)"
lines=$(wc -l <"$work/other-server.log")
start_run other "$other_server"
client other
tunnel_check "other: nothing came through" tunnel_is_nothing "$status" "$reply"
tunnel_check "other: the server saw its certificate refused" \
  tunnel_refusal_logged "$work/other-server.log" "$lines"
tunnel_check "other: the tunnel still runs" tunnel_alive "$tunnel"
phase "run 2: Exit"
end_run

phase "done"
tunnel_summary "in $((SECONDS - started)) s"

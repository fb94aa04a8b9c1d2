#!/usr/bin/env bash
# Real TLS on loopback: the tunnel program carries a plain IRC connection to a
# TLS IRC server signed by a throwaway CA, and refuses a server whose
# certificate does not match the host it was asked to reach.
#
# usage: tls_loopback_test.sh PATH/TO/stunnel-3.8.exe
set -uo pipefail

tunnel=$1
# shellcheck source=tunnel_lib.sh
. "$(dirname "$0")/tunnel_lib.sh"

work=$(mktemp -d)
trap 'tunnel_cleanup; rm -rf "$work"' EXIT
marker=tunnel-tls-$$-$RANDOM
failures=0

check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}

tunnel_make_test_ca "$work"
tunnel_make_server_cert "$work" localhost "DNS:localhost,IP:127.0.0.1"
tunnel_make_server_cert "$work" other "DNS:other.invalid"

tunnel_start_irc_server "$work/localhost.pem" "$work/localhost.key" "$work/localhost-server.log"
localhost_server=$TUNNEL_IRC_PORT
tunnel_start_irc_server "$work/other.pem" "$work/other.key" "$work/other-server.log"
other_server=$TUNNEL_IRC_PORT

is_stunnel() {
  local exe
  exe=$(readlink "/proc/$1/exe") || return 1
  [[ $(basename "$exe") == stunnel* ]]
}

no_stunnel_of_this_test() {
  local pid
  for pid in $(tunnel_marked_pids "$marker"); do
    is_stunnel "$pid" && return 1
  done
  return 0
}

# is_welcome STATUS REPLY NICK: the client got the 001 welcome for NICK
is_welcome() {
  [ "$1" = 0 ] && [[ $2 == ":irc.vantrelix.test 001 $3 :Welcome"* ]]
}

# is_nothing STATUS REPLY: the connection ended without a line
is_nothing() {
  [ "$1" = 1 ] && [ -z "$2" ]
}

process_gone() {
  ! tunnel_alive "$1"
}

last_connection() {
  grep '^connection ' "$1" | tail -n 1
}

# waits up to 5 s for LOG to grow past LINES lines with a "tls-error" line
refusal_logged() {
  local log=$1 lines=$2 _
  for _ in $(seq 50); do
    tail -n +"$((lines + 1))" "$log" | grep -q '^tls-error ' && return 0
    sleep 0.1
  done
  return 1
}

# run_case NAME EXPECT SERVER_LOG EXPECT_SNI ENV... -- TUNNEL_ARGS...
#   EXPECT: "welcome" (the 001 line comes through) or "refused" (nothing does)
#   EXPECT_SNI: the server name the server must have seen ("-" for none)
run_case() {
  local name=$1 expect=$2 server_log=$3 expect_sni=$4
  shift 4
  local envs=()
  while [ "$1" != -- ]; do
    envs+=("$1")
    shift
  done
  shift

  echo "--- $name"
  local port log lines pid reply status failures_before=$failures
  port=$(tunnel_free_port)
  log=$work/$name.stunnel.log
  lines=$(wc -l <"$server_log")
  env -u VANTRELIX_CA_FILE VANTRELIX_TEST_RUN="$marker" "${envs[@]}" \
    "$tunnel" -c -d "127.0.0.1:$port" "$@" 2>"$log" &
  pid=$!
  tunnel_track "$pid"

  if ! tunnel_wait_listening "$port" "$pid"; then
    check "$name: tunnel listens on 127.0.0.1:$port" false
    cat "$log"
    return
  fi
  check "$name: the started process is stunnel itself" is_stunnel "$pid"
  check "$name: that process holds the listening socket" tunnel_pid_listens "$pid" "$port"

  reply=$(tunnel_irc_client 127.0.0.1 "$port" --nick "$name" --timeout 10)
  status=$?
  if [ "$expect" = welcome ]; then
    echo "     came through: $reply"
    check "$name: welcome came through" is_welcome "$status" "$reply" "$name"
    check "$name: server saw SNI $expect_sni" \
      [ "$(last_connection "$server_log")" = "connection sni=$expect_sni" ]
  else
    check "$name: nothing came through" is_nothing "$status" "$reply"
    check "$name: the server saw its certificate refused" refusal_logged "$server_log" "$lines"
  fi
  check "$name: stunnel still runs after the connection" tunnel_alive "$pid"

  tunnel_stop "$pid"
  check "$name: tunnel process ended" process_gone "$pid"
  check "$name: local port $port is free" tunnel_port_is_free "$port"
  check "$name: no stunnel process of the test remains" no_stunnel_of_this_test
  if [ "$failures" -gt "$failures_before" ]; then
    echo "stunnel log of $name:"
    cat "$log"
  fi
}

ca="VANTRELIX_CA_FILE=$work/ca.pem"

run_case ca-env-localhost welcome "$work/localhost-server.log" localhost \
  "$ca" -- -r "localhost:$localhost_server"
run_case ca-env-other-name refused "$work/other-server.log" - \
  "$ca" -- -r "localhost:$other_server"
run_case system-bundle refused "$work/localhost-server.log" - \
  -- -r "localhost:$localhost_server"
# -A wins over the environment, which names a file that trusts nothing useful.
run_case option-A welcome "$work/localhost-server.log" localhost \
  "VANTRELIX_CA_FILE=$work/other.pem" -- -r "localhost:$localhost_server" -A "$work/ca.pem"
run_case ip-address welcome "$work/localhost-server.log" - \
  "$ca" -- -r "127.0.0.1:$localhost_server"
run_case ip-address-other refused "$work/other-server.log" - \
  "$ca" -- -r "127.0.0.1:$other_server"
run_case verify-off welcome "$work/other-server.log" localhost \
  -- -r "localhost:$other_server" -v 0

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"

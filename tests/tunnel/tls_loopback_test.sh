#!/usr/bin/env bash
# Real TLS on loopback: the tunnel program carries a plain IRC connection to a
# TLS IRC server signed by a throwaway CA, and refuses a server whose
# certificate does not match the host it was asked to reach.
#
# usage: tls_loopback_test.sh PATH/TO/stunnel-3.8.exe
set -uo pipefail

tunnel=$1
# shellcheck source=SCRIPTDIR/tunnel_lib.sh
. "$(dirname "$0")/tunnel_lib.sh"

work=$(mktemp -d)
trap 'tunnel_cleanup; rm -rf "$work"' EXIT
marker=tunnel-tls-$$-$RANDOM
tunnel_start_test_servers "$work"
localhost_server=$TUNNEL_LOCALHOST_PORT
other_server=$TUNNEL_OTHER_PORT

no_stunnel_of_this_test() {
  [ -z "$(tunnel_marked_stunnel_pids "$marker")" ]
}

process_gone() {
  ! tunnel_alive "$1"
}

# run_case NAME EXPECT SERVER_LOG EXPECT_SNI ENV... -- TUNNEL_ARGS...
#   EXPECT: "welcome" (the 001 line comes through) or "refused" (nothing does)
#   EXPECT_SNI: the server name the server must have seen ("-" for none)
run_case() {
  local name=$1 expect=$2 server_log=$3 expect_sni=$4
  shift 4
  tunnel_split_env "$@"

  echo "--- $name"
  local port log lines pid reply status failures_before=$tunnel_failures
  port=$(tunnel_free_port)
  log=$work/$name.stunnel.log
  lines=$(wc -l <"$server_log")
  env -u VANTRELIX_CA_FILE VANTRELIX_TEST_RUN="$marker" "${TUNNEL_ENV[@]}" \
    "$tunnel" -c -d "127.0.0.1:$port" "${TUNNEL_ARGS[@]}" 2>"$log" &
  pid=$!
  tunnel_track "$pid"

  if ! tunnel_wait_listening "$port" "$pid"; then
    tunnel_check "$name: tunnel listens on 127.0.0.1:$port" false
    cat "$log"
    return
  fi
  tunnel_check "$name: the started process is stunnel itself" tunnel_is_stunnel "$pid"
  tunnel_check "$name: that process holds the listening socket" tunnel_pid_listens "$pid" "$port"

  reply=$(tunnel_irc_client 127.0.0.1 "$port" --nick "$name" --timeout 10)
  status=$?
  if [ "$expect" = welcome ]; then
    echo "     came through: $reply"
    tunnel_check "$name: welcome came through" tunnel_is_welcome "$status" "$reply" "$name"
    tunnel_check "$name: server saw SNI $expect_sni" \
      [ "$(tunnel_last_connection "$server_log")" = "connection sni=$expect_sni" ]
  else
    tunnel_check "$name: nothing came through" tunnel_is_nothing "$status" "$reply"
    tunnel_check "$name: the server saw its certificate refused" tunnel_refusal_logged "$server_log" "$lines"
  fi
  tunnel_check "$name: stunnel still runs after the connection" tunnel_alive "$pid"

  tunnel_stop "$pid"
  tunnel_check "$name: tunnel process ended" process_gone "$pid"
  tunnel_check "$name: local port $port is free" tunnel_port_is_free "$port"
  tunnel_check "$name: no stunnel process of the test remains" no_stunnel_of_this_test
  if [ "$tunnel_failures" -gt "$failures_before" ]; then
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

# Servers trusted by a file in trusted/ of the folder the tunnel runs in.
cd "$work" || exit 1
mkdir -m 700 trusted
tunnel_make_self_signed "$work" own bouncer
tunnel_make_self_signed "$work" own-changed bouncer
tunnel_start_irc_server "$work/own.pem" "$work/own.key" "$work/own-server.log"
own_server=$TUNNEL_IRC_PORT
tunnel_start_irc_server "$work/own-changed.pem" "$work/own-changed.key" "$work/own-changed-server.log"
changed_server=$TUNNEL_IRC_PORT
cp own.pem "trusted/localhost_$own_server.pem"
# Trusted once, and the server shows another certificate since.
cp own.pem "trusted/localhost_$changed_server.pem"
cp ca.pem "trusted/127.0.0.1_$localhost_server.pem"
cp ca.pem "trusted/localhost_$other_server.pem"

run_case pinned-self-signed welcome "$work/own-server.log" localhost \
  -- -r "localhost:$own_server"
run_case pinned-changed refused "$work/own-changed-server.log" localhost \
  -- -r "localhost:$changed_server"
# The pin is for its server alone: the same certificate at another name is not trusted.
run_case pinned-other-name refused "$work/own-server.log" - \
  -- -r "127.0.0.1:$own_server"
run_case trusted-ca welcome "$work/localhost-server.log" - \
  -- -r "127.0.0.1:$localhost_server"
run_case trusted-ca-name-mismatch refused "$work/other-server.log" - \
  -- -r "localhost:$other_server"

tunnel_summary

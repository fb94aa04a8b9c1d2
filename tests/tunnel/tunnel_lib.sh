# shellcheck shell=bash
# Shared pieces for tests that carry IRC over the tunnel on loopback.
# Source it from bash:  . "$(dirname "$0")/tunnel_lib.sh"
#
#   tunnel_free_port                  prints a TCP port that is free on 127.0.0.1
#   tunnel_make_test_ca DIR           DIR/ca.pem and DIR/ca.key: a throwaway CA
#   tunnel_make_server_cert DIR NAME SAN
#                                     DIR/NAME.pem (+ DIR/NAME.key), signed by the
#                                     CA in DIR, subjectAltName SAN
#                                     (e.g. "DNS:localhost,IP:127.0.0.1")
#   tunnel_make_self_signed DIR NAME CN
#                                     DIR/NAME.pem (+ DIR/NAME.key): a server's
#                                     own self-signed certificate (not a CA),
#                                     subject CN, no subjectAltName
#   tunnel_start_irc_server CERT KEY LOG [PORT]
#                                     starts irc_tls_server.py on a free port
#                                     (or PORT); sets TUNNEL_IRC_PID and
#                                     TUNNEL_IRC_PORT
#   tunnel_track PID                  tunnel_cleanup will end PID
#   tunnel_cleanup                    ends every tracked process by its pid (TERM,
#                                     then KILL); call it from an EXIT trap
#   tunnel_end PID...                 TERM, up to 5 s, then KILL; reaps children
#   tunnel_stop PID                   ends one tracked child now and reaps it
#   tunnel_alive PID                  true while PID runs (a zombie does not)
#   tunnel_listening_inodes PORT      socket inodes that LISTEN on PORT
#   tunnel_wait_listening PORT PID [SECONDS]
#                                     waits until PORT listens; fails early when
#                                     PID has ended
#   tunnel_pid_listens PID PORT       true when PID itself holds the listening
#                                     socket of PORT
#   tunnel_port_is_free PORT          true when nothing listens on PORT and a new
#                                     listener can bind 127.0.0.1:PORT
#   tunnel_marked_pids MARKER         pids of processes whose environment holds
#                                     VANTRELIX_TEST_RUN=MARKER: start the
#                                     program under test with that variable
#                                     and every descendant carries it, even
#                                     one that left its parent
#   tunnel_irc_client HOST PORT [ARGS...]
#                                     runs irc_client.py: prints the first line
#                                     the server sends back to "NICK"
#   tunnel_start_test_servers DIR     a test CA in DIR and two TLS IRC servers
#                                     signed by it: one for localhost
#                                     (DNS:localhost, IP:127.0.0.1), port in
#                                     TUNNEL_LOCALHOST_PORT, log
#                                     DIR/localhost-server.log; one whose
#                                     certificate names other.invalid, port in
#                                     TUNNEL_OTHER_PORT, log DIR/other-server.log
#   tunnel_is_welcome STATUS REPLY NICK
#                                     the client (tunnel_irc_client) got the
#                                     test server's 001 welcome for NICK
#   tunnel_is_nothing STATUS REPLY    the client's connection ended without a line
#   tunnel_last_connection LOG        the server's last "connection sni=..." line
#   tunnel_refusal_logged LOG LINES   waits up to 5 s for the server's LOG to
#                                     grow past LINES lines with a "tls-error" line
#   tunnel_is_stunnel PID             true when PID runs a program named stunnel*
#   tunnel_marked_stunnel_pids MARKER the pids of tunnel_marked_pids MARKER that
#                                     run stunnel
#   tunnel_split_env ENV... -- ARGS...
#                                     sets the arrays TUNNEL_ENV (the words
#                                     before "--") and TUNNEL_ARGS (those after)
#   tunnel_launcher_without_known_stunnels LAUNCHER COPY
#                                     COPY: the tunnel program LAUNCHER whose
#                                     list of places where packages install
#                                     stunnel names nothing, so that only
#                                     PATH can offer one (a stunnel that is
#                                     "not installed" on a machine that has it)
#   tunnel_check WHAT COMMAND...      runs COMMAND: prints "ok   WHAT", or
#                                     "FAIL WHAT", counts the failure in
#                                     tunnel_failures and returns 1
#   tunnel_summary [NOTE]             the test's end: exits 1 after "N check(s)
#                                     failed" when tunnel_failures counts any,
#                                     else prints "all checks passed[ NOTE]"

TUNNEL_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tunnel_pids=()
tunnel_failures=0

tunnel_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

tunnel_free_port() {
  python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

tunnel_make_test_ca() {
  local dir=$1
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 2 -subj "/CN=Vantrelix Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null ||
    tunnel_fail "openssl could not make the test CA"
}

tunnel_make_server_cert() {
  local dir=$1 name=$2 san=$3
  local cn=${san%%,*}
  cn=${cn#*:}
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$dir/$name.key" -out "$dir/$name.csr" -subj "/CN=$cn" 2>/dev/null ||
    tunnel_fail "openssl could not make the key of $name"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    "$san" >"$dir/$name.ext"
  openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/$name.ext" -out "$dir/$name.pem" 2>/dev/null ||
    tunnel_fail "openssl could not sign the certificate of $name"
}

tunnel_make_self_signed() {
  local dir=$1 name=$2 cn=$3
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$dir/$name.key" -out "$dir/$name.pem" -days 2 -subj "/CN=$cn" \
    -addext "basicConstraints=critical,CA:FALSE" 2>/dev/null ||
    tunnel_fail "openssl could not make the self-signed certificate $name"
}

tunnel_track() {
  tunnel_pids+=("$1")
}

# A child that has ended stays a zombie until it is reaped, and kill -0 still
# reaches a zombie, so the state letter in /proc decides.
tunnel_alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# tunnel_end PID...: TERM, up to 5 s to end, then KILL; reaps children.
tunnel_end() {
  local pid _
  for pid in "$@"; do
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in "$@"; do
    for _ in $(seq 50); do
      tunnel_alive "$pid" || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  return 0
}

tunnel_cleanup() {
  [ ${#tunnel_pids[@]} -eq 0 ] || tunnel_end "${tunnel_pids[@]}"
  tunnel_pids=()
}

tunnel_stop() {
  tunnel_end "$1"
}

tunnel_start_irc_server() {
  local cert=$1 key=$2 log=$3 port=${4:-0} _
  local port_file=$log.port
  rm -f "$port_file"
  python3 -u "$TUNNEL_LIB_DIR/irc_tls_server.py" --cert "$cert" --key "$key" \
    --port "$port" --port-file "$port_file" >"$log" 2>&1 &
  TUNNEL_IRC_PID=$!
  tunnel_track "$TUNNEL_IRC_PID"
  for _ in $(seq 100); do
    if [ -s "$port_file" ]; then
      TUNNEL_IRC_PORT=$(cat "$port_file") # read by the caller
      return 0
    fi
    tunnel_alive "$TUNNEL_IRC_PID" || break
    sleep 0.1
  done
  cat "$log" >&2
  tunnel_fail "the TLS IRC server did not start"
}

# /proc/net/tcp{,6} rows: "sl local_address rem_address st ... inode": a
# listening socket has state 0A and the port in hex after the colon.
tunnel_listening_inodes() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v hex="$hex" '$4 == "0A" && substr($2, length($2) - 3) == hex { print $10 }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

tunnel_wait_listening() {
  local port=$1 pid=$2 seconds=${3:-10} _
  for _ in $(seq $((seconds * 10))); do
    [ -n "$(tunnel_listening_inodes "$port")" ] && return 0
    tunnel_alive "$pid" || return 1
    sleep 0.1
  done
  return 1
}

tunnel_pid_listens() {
  local pid=$1 port=$2 inode fds
  fds=$(ls -l "/proc/$pid/fd" 2>/dev/null) || return 1
  for inode in $(tunnel_listening_inodes "$port"); do
    grep -q "socket:\[$inode\]" <<<"$fds" && return 0
  done
  return 1
}

tunnel_port_is_free() {
  [ -z "$(tunnel_listening_inodes "$1")" ] || return 1
  python3 -c 'import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(1)' "$1" 2>/dev/null
}

tunnel_marked_pids() {
  local file pid
  # shellcheck disable=SC2013  # the paths hold no blanks
  for file in $(grep -lszxF "VANTRELIX_TEST_RUN=$1" /proc/[0-9]*/environ); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] || echo "$pid"
  done
}

tunnel_irc_client() {
  python3 "$TUNNEL_LIB_DIR/irc_client.py" "$@"
}

tunnel_start_test_servers() {
  local dir=$1
  tunnel_make_test_ca "$dir"
  tunnel_make_server_cert "$dir" localhost "DNS:localhost,IP:127.0.0.1"
  tunnel_make_server_cert "$dir" other "DNS:other.invalid"
  tunnel_start_irc_server "$dir/localhost.pem" "$dir/localhost.key" "$dir/localhost-server.log"
  # shellcheck disable=SC2034  # read by the caller
  TUNNEL_LOCALHOST_PORT=$TUNNEL_IRC_PORT
  tunnel_start_irc_server "$dir/other.pem" "$dir/other.key" "$dir/other-server.log"
  # shellcheck disable=SC2034  # read by the caller
  TUNNEL_OTHER_PORT=$TUNNEL_IRC_PORT
}

tunnel_is_welcome() {
  [ "$1" = 0 ] && [[ $2 == ":irc.vantrelix.test 001 $3 :Welcome"* ]]
}

tunnel_is_nothing() {
  [ "$1" = 1 ] && [ -z "$2" ]
}

tunnel_last_connection() {
  grep '^connection ' "$1" | tail -n 1
}

tunnel_refusal_logged() {
  local log=$1 lines=$2 _
  for _ in $(seq 50); do
    tail -n +"$((lines + 1))" "$log" | grep -q '^tls-error ' && return 0
    sleep 0.1
  done
  return 1
}

tunnel_is_stunnel() {
  local exe
  exe=$(readlink "/proc/$1/exe") || return 1
  [[ $(basename "$exe") == stunnel* ]]
}

tunnel_marked_stunnel_pids() {
  local pid
  for pid in $(tunnel_marked_pids "$1"); do
    tunnel_is_stunnel "$pid" && echo "$pid"
  done
  return 0
}

tunnel_split_env() {
  TUNNEL_ENV=()
  while [ "$1" != -- ]; do
    TUNNEL_ENV+=("$1")
    shift
  done
  shift
  # shellcheck disable=SC2034  # read by the caller
  TUNNEL_ARGS=("$@")
}

# The program keeps its install places in one text of absolute paths joined
# by ':'; the copy gets, in the same bytes, one place that does not exist.
tunnel_known_stunnels=/usr/bin/stunnel4:/usr/bin/stunnel:/usr/local/bin/stunnel4:/usr/local/bin/stunnel:/bin/stunnel4:/bin/stunnel
tunnel_launcher_without_known_stunnels() {
  local none=/nonexistent/stunnel
  while [ ${#none} -lt ${#tunnel_known_stunnels} ]; do none+=:; done
  OLD=$tunnel_known_stunnels NEW=$none perl -0777 -pe 's/\Q$ENV{OLD}\E/$ENV{NEW}/g' "$1" >"$2" &&
    chmod +x "$2"
  grep -qaF "$none" "$2" || tunnel_fail "$1 has no list of install places to replace"
}

tunnel_check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    tunnel_failures=$((tunnel_failures + 1))
    return 1
  fi
}

# shellcheck disable=SC2120  # NOTE is optional
tunnel_summary() {
  if [ "$tunnel_failures" -gt 0 ]; then
    echo "$tunnel_failures check(s) failed"
    exit 1
  fi
  echo "all checks passed${1:+ $1}"
}

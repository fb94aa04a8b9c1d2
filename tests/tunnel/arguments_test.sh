#!/usr/bin/env bash
# The tunnel program's command line: what it refuses, and the stunnel
# configuration it builds (seen through VANTRELIX_TUNNEL_DRY_RUN).
#
# usage: arguments_test.sh PATH/TO/stunnel-3.8.exe
set -uo pipefail

tunnel=$1
# shellcheck source=SCRIPTDIR/tunnel_lib.sh
. "$(dirname "$0")/tunnel_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL $*"
  tunnel_failures=$((tunnel_failures + 1))
}

ca=$work/ca.pem
: >"$ca"
nl=$'\n'

# refused EXPECTED_MESSAGE ARGS...: non-zero exit, the message on stderr,
# nothing on stdout, and no stunnel started (a dry run would print).
refused() {
  local message=$1 status
  shift
  VANTRELIX_TUNNEL_DRY_RUN=1 "$tunnel" "$@" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" = 0 ] || ! grep -qF -- "$message" "$work/err" || [ -s "$work/out" ]; then
    fail "refused $(printf '%q ' "$@"): status $status, stderr: $(cat "$work/err"), stdout: $(cat "$work/out")"
  else
    echo "ok   refused $(printf '%q ' "$@")"
  fi
}

while IFS='|' read -r message args; do
  [ -z "$message" ] && continue
  # shellcheck disable=SC2086 # the table's arguments are split on purpose
  refused "$message" $args
done <<'EOF'
unknown option -x|-c -x -d 6667 -r irc.example.org:6697
unknown option -p|-c -d 6667 -r irc.example.org:6697 -p
option -d needs a value|-c -r irc.example.org:6697 -d
only client mode is supported|-d 127.0.0.1:6667 -r irc.example.org:6697
missing -d|-c -r irc.example.org:6697
missing -r|-c -d 127.0.0.1:6667
missing -d|-c
unexpected argument 'extra'|-c -d 6667 -r irc.example.org:6697 extra
local port '0' is not a number from 1 to 65535|-c -d 127.0.0.1:0 -r irc.example.org:6697
local port '65536' is not a number from 1 to 65535|-c -d 127.0.0.1:65536 -r irc.example.org:6697
local port 'abc' is not a number from 1 to 65535|-c -d abc -r irc.example.org:6697
local port '' is not a number from 1 to 65535|-c -d 127.0.0.1: -r irc.example.org:6697
local port '-1' is not a number from 1 to 65535|-c -d 127.0.0.1:-1 -r irc.example.org:6697
local port '999999999999999999999' is not a number from 1 to 65535|-c -d 999999999999999999999 -r irc.example.org:6697
remote port '0' is not a number from 1 to 65535|-c -d 6667 -r irc.example.org:0
remote port '65536' is not a number from 1 to 65535|-c -d 6667 -r irc.example.org:65536
remote port 'abc' is not a number from 1 to 65535|-c -d 6667 -r irc.example.org:abc
remote port '+6697' is not a number from 1 to 65535|-c -d 6667 -r irc.example.org:+6697
needs HOST:PORT|-c -d 6667 -r irc.example.org
missing remote host|-c -d 6667 -r :6657
missing local address|-c -d :6667 -r irc.example.org:6697
verify level '3' is not supported|-c -d 6667 -r irc.example.org:6697 -v 3
cannot read CA file|-c -d 6667 -r irc.example.org:6697 -A /nonexistent/ca.pem
EOF

# Line breaks and other control characters, which could add a line of their
# own to stunnel's configuration.
control="control characters are not allowed"
refused "$control" -c -d 6667 -r "irc.example.org${nl}connect = evil.example:1:6697"
refused "$control" -c -d 6667 -r "irc.example.org"$'\r'":6697"
refused "$control" -c -d 6667 -r "irc"$'\x01'".example.org:6697"
refused "$control" -c -d 6667 -r "irc"$'\x7f'".example.org:6697"
refused "$control" -c -d $'127.0.0.1\t'":6667" -r irc.example.org:6697
refused "$control" -c -d 6667 -r irc.example.org:6697 -A "$ca${nl}checkHost = evil"
refused "$control" -c -d 6667 -r irc.example.org:6697 -v "0${nl}"

VANTRELIX_CA_FILE="$ca${nl}verifyChain = no" refused "$control in VANTRELIX_CA_FILE" \
  -c -d 6667 -r irc.example.org:6697

# stunnel not installed: a launcher whose install places name nothing, with
# a PATH without it.
bare=$work/bare-launcher
tunnel_launcher_without_known_stunnels "$tunnel" "$bare"
mkdir "$work/empty-path"
PATH=$work/empty-path "$bare" -c -d 6667 -r irc.example.org:6697 >"$work/out" 2>"$work/err"
status=$?
if [ "$status" != 0 ] && grep -qF "install the stunnel4 package" "$work/err"; then
  echo "ok   stunnel missing: $(cat "$work/err")"
else
  fail "stunnel missing: status $status, stderr: $(cat "$work/err")"
fi

# A "stunnel" planted in the current folder (the settings folder) is never
# run, whatever PATH says: "." and empty entries name the current folder.
planted=$work/planted
mkdir -p "$planted/bin" "$work/abs"
for where in "$planted/stunnel" "$planted/bin/stunnel" "$work/abs/stunnel"; do
  printf '#!/bin/sh\necho ran %s >&2\n' "$where" >"$where"
  chmod +x "$where"
done
# stunnel_chosen LAUNCHER PATH: the stunnel a dry run in the planted folder names.
stunnel_chosen() {
  (cd "$planted" && PATH=$2 VANTRELIX_TUNNEL_DRY_RUN=1 "$1" -c -d 6667 -r irc.example.org:6697 \
    -v 0 2>&1 | head -n 1)
}
# chosen_is LAUNCHER PATH EXPECTED: the first line of the dry run is EXPECTED.
chosen_is() {
  local got
  got=$(stunnel_chosen "$1" "$2")
  if [ "$got" = "$3" ]; then
    echo "ok   PATH '$2' runs: $got"
  else
    fail "PATH '$2': expected '$3', got '$got'"
  fi
}
installed=
for known in /usr/bin/stunnel4 /usr/bin/stunnel; do
  [ -z "$installed" ] && [ -x "$known" ] && installed=$known
done
if [ -n "$installed" ]; then
  for path in ".:/usr/bin:/bin" ":/usr/bin" "/usr/bin:" "bin:/usr/bin" "" "."; do
    chosen_is "$tunnel" "$path" "$installed -fd 3"
  done
else
  echo "skip the installed stunnel comes first (no stunnel in /usr/bin)"
fi
# Without an installed one, the absolute folders of PATH alone count.
chosen_is "$bare" ".:$work/abs" "$work/abs/stunnel -fd 3"
chosen_is "$bare" "::bin:$work/abs:" "$work/abs/stunnel -fd 3"
chosen_is "$bare" ".:bin:" "stunnel-3.8.exe: stunnel is not installed: install the stunnel4 package"

# configuration ENV... -- ARGS...: runs a dry run; the lines of stunnel's
# configuration land in $work/config (the command line in $work/command).
configuration() {
  tunnel_split_env "$@"
  if ! env -u VANTRELIX_CA_FILE VANTRELIX_TUNNEL_DRY_RUN=1 "${TUNNEL_ENV[@]}" \
    "$tunnel" "${TUNNEL_ARGS[@]}" >"$work/out" 2>"$work/err"; then
    fail "dry run ${TUNNEL_ARGS[*]}: $(cat "$work/err")"
    return 1
  fi
  head -n 1 "$work/out" >"$work/command"
  tail -n +2 "$work/out" | grep -v '^;' | grep -v '^$' >"$work/config"
}

# expect_config NAME LINES: the configuration is exactly LINES.
expect_config() {
  if diff -u <(printf '%s\n' "$2") "$work/config" >"$work/diff"; then
    echo "ok   configuration: $1"
  else
    fail "configuration: $1"
    cat "$work/diff"
  fi
}

global="foreground = yes
pid =
syslog = no
debug = notice
[tunnel]
client = yes"
system_ca=/etc/ssl/certs/ca-certificates.crt

if configuration -- -c -d 127.0.0.1:6667 -r irc.example.org:6697; then
  expect_config "host name, system CA bundle" "$global
accept = 127.0.0.1:6667
connect = irc.example.org:6697
sni = irc.example.org
verifyChain = yes
CAfile = $system_ca
checkHost = irc.example.org"
  if grep -qE '^[^ ]*stunnel4? -fd 3$' "$work/command"; then
    echo "ok   runs stunnel -fd 3"
  else
    fail "stunnel command: $(cat "$work/command")"
  fi
fi

configuration -- -c -d 127.0.0.1:6667 -r 192.0.2.10:6657 &&
  expect_config "IPv4 address: checked as an IP, no SNI" "$global
accept = 127.0.0.1:6667
connect = 192.0.2.10:6657
sni =
verifyChain = yes
CAfile = $system_ca
checkIP = 192.0.2.10"

configuration -- -c -d ::1:06667 -r 2001:db8::10:6697 &&
  expect_config "IPv6 addresses, port with a leading zero" "$global
accept = ::1:6667
connect = 2001:db8::10:6697
sni =
verifyChain = yes
CAfile = $system_ca
checkIP = 2001:db8::10"

configuration -- -c -d 6667 -r irc.example.org:6697 -v 0 &&
  expect_config "bare local port, verification off" "$global
accept = 6667
connect = irc.example.org:6697
sni = irc.example.org
verifyChain = no"

configuration "VANTRELIX_CA_FILE=$ca" -- -c -d 127.0.0.1:6667 -r irc.example.org:6697 &&
  expect_config "CA file from VANTRELIX_CA_FILE" "$global
accept = 127.0.0.1:6667
connect = irc.example.org:6697
sni = irc.example.org
verifyChain = yes
CAfile = $ca
checkHost = irc.example.org"

cp "$ca" "$work/other-ca.pem"
configuration "VANTRELIX_CA_FILE=$ca" -- -c -d 127.0.0.1:6667 -r irc.example.org:6697 \
  -A "$work/other-ca.pem" &&
  expect_config "-A wins over VANTRELIX_CA_FILE" "$global
accept = 127.0.0.1:6667
connect = irc.example.org:6697
sni = irc.example.org
verifyChain = yes
CAfile = $work/other-ca.pem
checkHost = irc.example.org"

# Servers the user trusts by their own certificate: trusted/HOST_PORT.pem in
# the folder the tunnel runs in (the settings folder).
settings=$work/settings
mkdir -p "$settings/trusted"
cd "$settings" || exit 1
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/own.key" \
  -out trusted/irc.example.org_6697.pem -days 2 -subj "/CN=bouncer" \
  -addext "basicConstraints=critical,CA:FALSE" 2>/dev/null || fail "openssl: own certificate"
tunnel_make_test_ca "$work"
cp "$work/ca.pem" trusted/ca.example.org_6697.pem
cp "$work/ca.pem" trusted/2001:db8::10_6697.pem

configuration -- -c -d 127.0.0.1:6667 -r irc.example.org:6697 &&
  expect_config "a trusted server certificate is pinned, without the name check" "$global
accept = 127.0.0.1:6667
connect = irc.example.org:6697
sni = irc.example.org
verifyChain = no
verifyPeer = yes
CAfile = trusted/irc.example.org_6697.pem"

configuration "VANTRELIX_CA_FILE=$ca" -- -c -d 6667 -r irc.example.org:006697 -A "$ca" &&
  expect_config "the pin wins over -A and VANTRELIX_CA_FILE; the port without zeros names it" "$global
accept = 6667
connect = irc.example.org:6697
sni = irc.example.org
verifyChain = no
verifyPeer = yes
CAfile = trusted/irc.example.org_6697.pem"

configuration -- -c -d 6667 -r ca.example.org:6697 &&
  expect_config "a trusted CA checks the chain and the name" "$global
accept = 6667
connect = ca.example.org:6697
sni = ca.example.org
verifyChain = yes
CAfile = trusted/ca.example.org_6697.pem
checkHost = ca.example.org"

configuration -- -c -d 6667 -r 2001:db8::10:6697 &&
  expect_config "a trusted CA for an IPv6 address checks the address" "$global
accept = 6667
connect = 2001:db8::10:6697
sni =
verifyChain = yes
CAfile = trusted/2001:db8::10_6697.pem
checkIP = 2001:db8::10"

# An "openssl" planted in the settings folder is never run to read a pin,
# whatever PATH says.
printf '#!/bin/sh\ntouch "%s/planted-openssl-ran"\necho "CA:TRUE"\n' "$work" >openssl
chmod +x openssl
configuration "PATH=.:$PATH" -- -c -d 6667 -r irc.example.org:6697 &&
  expect_config "a planted openssl is not run to read the pin" "$global
accept = 6667
connect = irc.example.org:6697
sni = irc.example.org
verifyChain = no
verifyPeer = yes
CAfile = trusted/irc.example.org_6697.pem"
[ ! -e "$work/planted-openssl-ran" ] || fail "the launcher ran ./openssl"
rm openssl

configuration -- -c -d 6667 -r irc.example.org:6698 &&
  expect_config "another port of the same host keeps the normal checks" "$global
accept = 6667
connect = irc.example.org:6698
sni = irc.example.org
verifyChain = yes
CAfile = $system_ca
checkHost = irc.example.org"

configuration -- -c -d 6667 -r IRC.example.org:6697 &&
  expect_config "the host is looked up as given" "$global
accept = 6667
connect = IRC.example.org:6697
sni = IRC.example.org
verifyChain = yes
CAfile = $system_ca
checkHost = IRC.example.org"

# A host that is not a plain name cannot reach a file by a path of its own:
# "../trusted/bad" would name trusted/bad_6697.pem.
echo "not a certificate" >trusted/bad_6697.pem
configuration -- -c -d 6667 -r ../trusted/bad:6697 &&
  expect_config "a host with a path in it is not looked up" "$global
accept = 6667
connect = ../trusted/bad:6697
sni = ../trusted/bad
verifyChain = yes
CAfile = $system_ca
checkHost = ../trusted/bad"

configuration -- -c -d 6667 -r irc.example.org:6697 -v 0 &&
  expect_config "verification off stays off" "$global
accept = 6667
connect = irc.example.org:6697
sni = irc.example.org
verifyChain = no"

# A trusted file that cannot be used refuses the start, whatever else is given.
refused "the trusted certificate trusted/bad_6697.pem of bad:6697 does not hold a PEM certificate; the connection is refused" \
  -c -d 6667 -r bad:6697
: >trusted/empty_6697.pem
refused "the trusted certificate trusted/empty_6697.pem of empty:6697 does not hold a PEM certificate" \
  -c -d 6667 -r empty:6697 -A "$ca"
ln -s nowhere.pem trusted/dangling_6697.pem
refused "the trusted certificate trusted/dangling_6697.pem of dangling:6697 cannot be read; the connection is refused" \
  -c -d 6667 -r dangling:6697
mkdir trusted/folder_6697.pem
refused "the trusted certificate trusted/folder_6697.pem of folder:6697 cannot be read" \
  -c -d 6667 -r folder:6697

tunnel_summary

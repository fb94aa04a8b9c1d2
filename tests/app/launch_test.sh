#!/usr/bin/env bash
# vantrelix-launch, which the desktop entry runs: it starts the program in
# $XDG_CONFIG_HOME/vantrelix (~/.config/vantrelix by default), creating the
# folder (mode 0700) when missing, and passes the arguments on. A stand-in
# program beside it records its folder and arguments.
# Usage: launch_test.sh PATH/TO/vantrelix-launch PATH/TO/vantrelix.desktop
set -uo pipefail
launch=$1
desktop=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

mkdir "$work/bin" "$work/home"
cp "$launch" "$work/bin/vantrelix-launch"
# shellcheck disable=SC2016  # the stand-in's own "$@" and $a
printf '#!/bin/sh\n{ pwd; for a in "$@"; do echo "arg $a"; done; } >"%s/ran"\n' "$work" \
  >"$work/bin/vantrelix"
chmod +x "$work/bin/vantrelix"

# run ENV...: the launcher by name through PATH, as the desktop starts it.
run() {
  rm -f "$work/ran"
  (cd / && env -i PATH="$work/bin:/usr/bin:/bin" "$@" vantrelix-launch one "two words") \
    >"$work/out" 2>&1
}
ran_in() { [ "$(head -n 1 "$work/ran" 2>/dev/null)" = "$1" ]; }
args_passed() { [ "$(tail -n +2 "$work/ran")" = $'arg one\narg two words' ]; }
mode_of() { stat -c %a "$1"; }
refused_with() { [ ! -e "$work/ran" ] && grep -q "$1" "$work/out"; }

run HOME="$work/home" XDG_CONFIG_HOME="$work/config"
check "XDG_CONFIG_HOME/vantrelix is the program's folder" ran_in "$work/config/vantrelix"
check "the arguments are passed on" args_passed
check "a new settings folder is the user's alone" test "$(mode_of "$work/config/vantrelix")" = 700
check "nothing lands in the home folder" test -z "$(ls -A "$work/home")"

touch "$work/config/vantrelix/Vantrel.ini"
chmod 755 "$work/config/vantrelix"
before=$(stat -c '%Y %s' "$work/config/vantrelix/Vantrel.ini")
run HOME="$work/home" XDG_CONFIG_HOME="$work/config"
check "an existing folder is used as it is" ran_in "$work/config/vantrelix"
check "its mode and its Vantrel.ini stay as they were" \
  test "$(mode_of "$work/config/vantrelix") $(stat -c '%Y %s' "$work/config/vantrelix/Vantrel.ini")" = "755 $before"

run HOME="$work/home"
check "without XDG_CONFIG_HOME: ~/.config/vantrelix" ran_in "$work/home/.config/vantrelix"
rm -rf "$work/home/.config"
run HOME="$work/home" XDG_CONFIG_HOME=relative/config
check "a relative XDG_CONFIG_HOME is ignored" ran_in "$work/home/.config/vantrelix"

odd="$work/it's a \"folder\""
run HOME="$work/home" XDG_CONFIG_HOME="$odd"
check "blanks and quotes in the folder" ran_in "$odd/vantrelix"

: >"$work/blocker"
run HOME="$work/home" XDG_CONFIG_HOME="$work/blocker"
check "a folder that cannot be made: a message, no start" refused_with "cannot create"
run XDG_CONFIG_HOME=
check "no home at all: a message, no start" refused_with "nor HOME is an absolute path"

check "the desktop entry runs vantrelix-launch" grep -qx 'Exec=vantrelix-launch' "$desktop"
if command -v desktop-file-validate >/dev/null; then
  check "desktop-file-validate accepts the entry" desktop-file-validate "$desktop"
fi

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"

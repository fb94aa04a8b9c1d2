#!/usr/bin/env bash
# What the start costs: with the panel and the tray icon shown (trayer), the
# program has loaded no image-format plugin (its icon needs no decoding) and
# not GIO (only a lookup of a file's associated program needs it).
# Usage: startup_cost_e2e.sh PATH/TO/vantrelix
set -uo pipefail
# shellcheck source=SCRIPTDIR/xsession.sh
source "$(dirname "$0")/xsession.sh"
xs_own_bus "$0" "$@"
program=$1
shots=""
# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "$0")/panel_lib.sh"
trap xs_cleanup EXIT

xs_start_x 800x600 || exit 1
xs_start_trayer || exit 1
make_run
crlf_lines '[Main]' 'Server=irc.example.net' 'Port=6697' '[End]' >"$run/Vantrel.ini"
start_program 15
plugins=$(awk '$6 ~ /\/imageformats\// { print $6 }' "/proc/$app_pid/maps" | sort -u)
[ -z "$plugins" ] || fail "image-format plugins loaded at start: $plugins"
gio=$(awk '$6 ~ /\/libgio-2\.0\.so/ { print $6 }' "/proc/$app_pid/maps" | sort -u)
[ -z "$gio" ] || fail "GIO loaded at start: $gio"
echo PASS

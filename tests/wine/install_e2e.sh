#!/usr/bin/env bash
# The Windows installer and the portable zip under Wine, as a user takes them:
#   - the silent install (/S) puts the zip's files, an uninstaller, the Start
#     menu shortcut and the "Apps & features" entry in place;
#   - the program started from the shortcut shows its panel and keeps its
#     settings in %APPDATA%\Vantrelix, none in the program folder;
#   - the silent uninstall leaves a running Vantrelix alone, and once it is
#     ended removes every file the installer put there;
#   - the portable program started in its own folder keeps its settings there.
# Usage: install_e2e.sh SETUP.exe PORTABLE.zip driver.exe WINEPREFIX
set -uo pipefail
setup=$(realpath "$1") portable=$(realpath "$2") driver=$(realpath "$3")
# winemenubuilder would turn the shortcut into a desktop entry in $HOME.
export WINEPREFIX=$4 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEDEBUG=-all
run=$(mktemp -d)
RUN_TAG=$(basename "$run") DRIVER=$driver DRIVE_OUT=$run/drive.out
manager=
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null
  pkill -KILL -f -- "(Vantrelix|$RUN_TAG).*vantrelix.exe" 2>/dev/null
  rm -rf "$run"
  # The uninstaller's copies, which Windows removes at the next restart.
  rm -rf "$WINEPREFIX/drive_c/users/$(id -un)/Temp/"~nsu*.tmp
}
trap cleanup EXIT
# shellcheck source=SCRIPTDIR/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Vantrelix"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrelix.lnk"
settings="$drive_c/users/$(id -un)/AppData/Roaming/Vantrelix"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrelix'
registered() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | grep -qF "$2"; }
# The uninstaller copies itself to a ~nsuN.tmp folder under the temporary
# one and returns at once; its copy does the work.
installer_running() { pgrep -f -- '~nsu[^ ]*\.tmp' >/dev/null; }
uninstall() {
  wine "C:\\Program Files\\Vantrelix\\uninstall.exe" /S >/dev/null 2>&1
  sleep 1
  until_true 60 eval '! installer_running'
}
# The files a folder holds, one relative path per line.
files_of() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }

openbox >/dev/null 2>&1 &
manager=$!
# What an earlier, failed run may have left.
[ -f "$installed/uninstall.exe" ] && uninstall
rm -rf "$installed" "$shortcut" "$settings"

# ---- the silent install
wine "$setup" /S >"$run/setup.out" 2>&1
check "the silent install succeeds" test $? -eq 0
mkdir "$run/zip" && (cd "$run/zip" && unzip -q "$portable")
{ files_of "$run/zip/Vantrelix"; echo uninstall.exe; } | sort >"$run/expected"
files_of "$installed" >"$run/installed" 2>/dev/null
check "it installs the zip's files and an uninstaller" diff "$run/expected" "$run/installed"
same=yes
for f in $(files_of "$run/zip/Vantrelix"); do cmp -s "$run/zip/Vantrelix/$f" "$installed/$f" || same=no; done
check "the same bytes as the zip's" test $same = yes
check "a Start menu shortcut" test -f "$shortcut"
check "the shortcut passes --user-settings" grep -qa -- '-.-.u.s.e.r.-.s.e.t.t.i.n.g.s' "$shortcut"
check "an Apps & features entry" registered DisplayName Vantrelix
check "with the uninstaller" registered UninstallString 'C:\Program Files\Vantrelix\uninstall.exe'
version=${setup##*/vantrelix-}
check "and the version" registered DisplayVersion "${version%-setup.exe}"

# ---- started from the shortcut
wine start /unix "$shortcut" >/dev/null 2>&1
check "the installed program starts from the shortcut and shows its panel" drive wait-ready
check "the panel shows" shown panel yes
check "its settings are in %APPDATA%\\Vantrelix" until_true 10 test -f "$settings/Vantrel.ini"
check "none in the program folder" test ! -e "$installed/Vantrel.ini"

# ---- a new install and the uninstaller leave a running Vantrelix alone
sleep 1
touch "$run/before-second-install"
wine "$setup" /S >>"$run/setup.out" 2>&1
check "a new silent install refuses while Vantrelix runs" test $? -ne 0
check "and writes no file" test -z "$(find "$installed" -newer "$run/before-second-install")"
uninstall
check "the silent uninstall refuses while Vantrelix runs" test -f "$installed/vantrelix.exe" -a -f "$shortcut"
drive click Exit >/dev/null
check "Exit ends the installed program" until_true 20 eval '! pgrep -f "Vantrelix.vantrelix.exe" >/dev/null'
# ---- an install over the installed one (an upgrade) once it has ended
wine "$setup" /S >>"$run/setup.out" 2>&1
check "a new silent install over it succeeds" test $? -eq 0
files_of "$installed" >"$run/installed" 2>/dev/null
check "and leaves the same files" diff "$run/expected" "$run/installed"
uninstall
left=$(find "$installed" -type f 2>/dev/null)
check "the silent uninstall removes every file it installed${left:+ (left: $left)}" test -z "$left"
check "and the program folder" test ! -e "$installed"
check "the shortcut" test ! -e "$shortcut"
check "and the Apps & features entry" eval '! registered DisplayName Vantrelix'
check "the user's settings stay" test -f "$settings/Vantrel.ini"
rm -rf "$settings"

# ---- the portable program, started in its own folder
(cd "$run/zip/Vantrelix" && exec wine ./vantrelix.exe >"$run/portable.out" 2>&1) &
check "the portable program starts and shows its panel" drive wait-ready
check "its settings are beside it" until_true 10 test -f "$run/zip/Vantrelix/Vantrel.ini"
drive click Exit >/dev/null
check "Exit ends it" until_true 20 gone vantrelix.exe

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

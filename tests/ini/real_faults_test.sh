#!/usr/bin/env bash
# Real faults on real files through vantrel-ini: a growing write that meets
# the file size limit (ulimit -f, EFBIG) and a file the user may only read.
# Both must leave the file byte for byte as it was.
set -uo pipefail
tool=$1
# shellcheck source=SCRIPTDIR/check_lib.sh
. "$(dirname "$0")/check_lib.sh"

# A settings file of exactly 20 KB: [Main], a few keys, server lines, [End].
make_file() {
  {
    printf '[Main]\r\nAutostart=YES\r\nPort=6657\r\n'
    for i in $(seq 1 800); do printf 'Server%d=irc%d.example.net:6697*Network\r\n' "$i" "$i"; done
  } | head -c $((20 * 1024 - 7)) > "$1"
  printf '\r\n[End]\r\n' | head -c 7 >> "$1"
}

# The tool runs with a size limit of 20 KB, and with SIGXFSZ ignored so that
# the write gets EFBIG (27) instead of the process being killed.
limited() { ( trap '' XFSZ; ulimit -f 20; exec "$tool" "$@" ); }

f=$dir/Vantrel.ini
make_file "$f"
[ "$(stat -c %s "$f")" -eq 20480 ] || { echo "FAIL the file is not 20 KB"; exit 1; }
cp "$f" "$dir/before"
long=$(head -c 3000 /dev/zero | tr '\0' v)
rows=(
  "grow-a-value|Autostart|$long"
  "insert-a-key|NewKey|$long"
  "grow-by-one-byte|Port|66570"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name key value <<< "$row"
  out=$(limited "$f" set "$key" "$value" get Autostart get Server400)
  check "$name-status" "$(printf 'open 0\n27\n0\tYES\n0\tirc400.example.net:6697*Network')" "$out"
  cmp -s "$dir/before" "$f" || { echo "FAIL $name: the file changed"; cmp "$dir/before" "$f" | head -3; failed=1; cp "$dir/before" "$f"; }
done
# Under the limit the same engine still writes: a shrinking value whose
# journal (the bytes from the value to the end) fits under the limit.
out=$(limited "$f" set Server480 x get Server480)
check shrink-under-limit "$(printf 'open 0\n0\n0\tx')" "$out"
# A shrink whose journal would pass the limit leaves the file as it was.
make_file "$f"
cp "$f" "$dir/before"
out=$(limited "$f" set Autostart NO get Autostart)
check shrink-journal-over-limit "$(printf 'open 0\n27\n0\tYES')" "$out"
cmp -s "$dir/before" "$f" || { echo "FAIL shrink-journal-over-limit: the file changed"; failed=1; }
[ -e "$f-journal" ] && { echo "FAIL a journal was left"; failed=1; }

# A file that may be read but not written: lookups work, writes give 5.
ro=$dir/ro
mkdir "$ro"
printf '[Main]\r\nPort=6657\r\n[End]\r\n' > "$ro/Vantrel.ini"
cp "$ro/Vantrel.ini" "$dir/ro-before"
chmod 755 "$dir" "$ro"
chmod 444 "$ro/Vantrel.ini"
as_user=()
ro_tool=$tool
if [ "$(id -u)" -eq 0 ]; then
  # root may write any file: run the tool as nobody, from a copy that nobody
  # can reach whatever folder the build lives in
  # (the leak suppressions file may be out of its reach too)
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups -- env -u LSAN_OPTIONS)
  ro_tool=$dir/vantrel-ini
  cp "$tool" "$ro_tool"
  chmod 755 "$ro_tool"
fi
out=$("${as_user[@]}" "$ro_tool" "$ro/Vantrel.ini" get Port set Port 1 set New 1 get Port)
check read-only "$(printf 'open 0\n0\t6657\n5\n5\n0\t6657')" "$out"
cmp -s "$dir/ro-before" "$ro/Vantrel.ini" || { echo "FAIL read-only: the file changed"; failed=1; }

# A file the user may write in a folder the user may not: there is no room
# for a journal beside it, and the writes go in as before, without one.
rodir=$dir/rodir
mkdir "$rodir"
printf '[Main]\r\nPort=6657\r\n[End]\r\n' > "$rodir/Vantrel.ini"
if [ "$(id -u)" -eq 0 ]; then chown nobody "$rodir/Vantrel.ini"; fi
chmod 555 "$rodir"
out=$("${as_user[@]}" "$ro_tool" "$rodir/Vantrel.ini" set Port 66570 set New 1 get Port)
check read-only-folder "$(printf 'open 0\n0\n0\n0\t66570')" "$out"
check read-only-folder-file "$(printf '[Main]\r\nNew=1\r\nPort=66570\r\n[End]\r\n')" "$(cat "$rodir/Vantrel.ini")"
chmod 755 "$rodir"

exit $failed

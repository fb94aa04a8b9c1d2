#!/usr/bin/env bash
# vantrel-ini on temporary files: one engine through a run of ops, \xHH both
# ways, and usage errors.
set -uo pipefail
tool=$1
# shellcheck source=SCRIPTDIR/check_lib.sh
. "$(dirname "$0")/check_lib.sh"

# One engine: the file is created, keys inserted and replaced, and the read
# position carries from one op to the next.
f=$dir/Vantrel.ini
out=$("$tool" "$f" get Autostart set Autostart NO set Systemstart YES get autostart \
      get Systemstart set Autostart YES get Autostart get Missing set Empty '' set Empty '')
check sequence "$(printf 'open 0\n203\n0\n0\n0\tNO\n0\tYES\n0\n0\tYES\n204\tNot found!\n0\n0')" "$out"
check sequence-file "$(printf '[Main]\r\nEmpty=\r\nSystemstart=YES\r\nAutostart=YES\r\n[End]\r\n' | od -c)" \
      "$(od -c < "$f")"

# A call that leaves the status alone shows the one before it.
out=$("$tool" "$f" get Missing set Empty '')
check status-carries "$(printf 'open 0\n204\tNot found!\n204')" "$out"

printf '[Main]\r\nK=1\r\nK=2\r\n[End]\r\n' > "$dir/k.ini"
out=$("$tool" "$dir/k.ini" get K get K get K)
check position-carries "$(printf 'open 0\n0\t1\n0\t2\n0\t1')" "$out"

# \xHH in: the bytes land in the file; \xHH out: they come back escaped.
e=$dir/escape.ini
out=$("$tool" "$e" set 'Sz\xe9p' 'a\x5cb\x09c\x01\xFF~' get 'SZ\xE9P')
check escape-out "$(printf 'open 0\n0\n0\ta\\x5cb\\x09c\\x01\\xff~')" "$out"
check escape-in "$(printf '[Main]\r\nSz\351p=a\\b\tc\001\377~\r\n[End]\r\n' | od -c)" "$(od -c < "$e")"
printf '[Main]\r\nK=\\ \x7f\x80\r\n[End]\r\n' > "$dir/raw.ini"
out=$("$tool" "$dir/raw.ini" get K)
check escape-raw "$(printf 'open 0\n0\t\\x5c \\x7f\\x80')" "$out"

# A bad command line: usage on stderr, exit 2, the file untouched.
u=$dir/untouched.ini
for args in "" "$u" "$u get" "$u set K" "$u put K V" "$u get K set K" \
            "$u get \\q" "$u get K\\x4" "$u set K \\xzz" "$u get K\\"; do
  # shellcheck disable=SC2086
  "$tool" $args >"$dir/stdout" 2>"$dir/stderr"
  rc=$?
  check "usage rc [$args]" 2 "$rc"
  check "usage stdout [$args]" "" "$(cat "$dir/stdout")"
  grep -q '^usage: vantrel-ini FILE OP' "$dir/stderr" || { echo "FAIL usage text [$args]"; failed=1; }
done
[ ! -e "$u" ] || { echo "FAIL a usage error touched the file"; failed=1; }

exit $failed

#!/usr/bin/env bash
# The README's two commands in its order, ./tools/run.sh and then
# ./tools/test.sh, must not undo each other: run.sh configures build/ without
# the tests, and test.sh must still configure and run them there.
#
# The scripts run for real on a copy of the source folder, configuring with
# the real cmake; only the slow or interactive steps are stood in for:
# `cmake --build` does nothing, deps.sh installs nothing, the program that
# run.sh starts is a stand-in that writes a line, and ctest lists the tests
# (ctest -N) instead of running them, after writing down its arguments.
#
# It also shows the fault this guards against, on the folder run.sh left:
# test.sh's configure line without -DVANTRELIX_TESTS=ON keeps the cached OFF,
# a plain ctest then finds no test and still exits 0, and only
# --no-tests=error turns that into a failure.
#
# Usage: readme_commands_test.sh SOURCE-DIR CMAKE CTEST
set -uo pipefail

source_dir=$1
# Full paths: the stand-ins below take these names in PATH.
real_cmake=$(command -v "$2")
real_ctest=$(command -v "$3")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../tunnel/tunnel_lib.sh
. "$here/../tunnel/tunnel_lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrelix-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src
log=$work/log

# ---- the copy and its stand-ins

mkdir "$src"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=./out -cf - . |
  tar -C "$src" -xf - || tunnel_fail "could not copy $source_dir"
printf '#!/bin/sh\nexit 0\n' >"$src/tools/deps.sh"
mkdir -p "$src/build/app"
printf '#!/bin/sh\necho "program started" >>"%s"\n' "$log" >"$src/build/app/vantrelix"
chmod +x "$src/build/app/vantrelix"

bin=$work/bin
mkdir "$bin"
cat >"$bin/cmake" <<EOF
#!/bin/sh
for arg in "\$@"; do
  [ "\$arg" = --build ] && { echo "cmake --build skipped" >>"$log"; exit 0; }
done
exec "$real_cmake" "\$@"
EOF
# ctest: "ctest ARGS" into the log, then the number of tests of --test-dir.
cat >"$bin/ctest" <<EOF
#!/bin/sh
echo "ctest \$*" >>"$log"
dir=.
while [ \$# -gt 0 ]; do
  [ "\$1" = --test-dir ] && dir=\$2
  shift
done
count=\$("$real_ctest" --test-dir "\$dir" -N | sed -n 's/^Total Tests: //p')
echo "tests in \$dir: \$count" >>"$log"
EOF
chmod +x "$bin/cmake" "$bin/ctest"

cached_tests() { sed -n 's/^VANTRELIX_TESTS:BOOL=//p' "$src/$1/CMakeCache.txt"; }
real_ctest_status() {
  "$real_ctest" --test-dir "$src/build" "$@" >"$work/ctest.out" 2>&1
  echo $?
}

# ---- ./tools/run.sh

echo "--- ./tools/run.sh"
(cd "$src" && PATH="$bin:$PATH" ./tools/run.sh) >"$work/run.out" 2>&1 ||
  { cat "$work/run.out"; tunnel_fail "tools/run.sh failed"; }
tunnel_check "run.sh started the program" grep -qx 'program started' "$log"
tunnel_check "run.sh configured build/ without the tests" test "$(cached_tests build)" = OFF

# ---- the fault: test.sh's old configure line, then a plain ctest

echo "--- the old test.sh line on that folder"
(cd "$src" && "$real_cmake" -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo) >"$work/old.out" 2>&1 ||
  { cat "$work/old.out"; tunnel_fail "cmake failed"; }
tunnel_check "a configure line without the option keeps the cached OFF" test "$(cached_tests build)" = OFF
tunnel_check "a plain ctest finds no test and exits 0" test "$(real_ctest_status)" = 0
tunnel_check "ctest --no-tests=error fails there" test "$(real_ctest_status --no-tests=error)" != 0

# ---- ./tools/test.sh

echo "--- ./tools/test.sh"
: >"$log"
(cd "$src" && PATH="$bin:$PATH" ./tools/test.sh) >"$work/test.out" 2>&1
status=$?
cat "$log"
tunnel_check "test.sh succeeded" test "$status" = 0 || cat "$work/test.out"
for dir in build build-asan build-windows; do
  tunnel_check "test.sh configured $dir with the tests" test "$(cached_tests "$dir")" = ON
  count=$(sed -n "s/^tests in $dir: //p" "$log")
  tunnel_check "ctest finds tests in $dir ($count)" test "${count:-0}" -gt 0
done
tunnel_check "test.sh ran ctest three times (Linux, sanitizers, Windows)" \
  test "$(grep -c '^ctest ' "$log")" = 3
tunnel_check "every ctest call has --no-tests=error" \
  test "$(grep '^ctest ' "$log" | grep -cv -- '--no-tests=error')" = 0

tunnel_summary

#!/usr/bin/env bash
# Checks a Vantrelix Debian package from the outside:
#  - its name is vantrelix_VERSION_ARCH.deb and its control fields name a
#    maintainer, a description, the version of the changelog's newest entry,
#    stunnel4 and the Qt 6 libraries the program links (dpkg-shlibdeps);
#  - apt can install it (apt-get -s: a simulation);
#  - lintian reports no error (its other tags are printed);
#  - every file belongs to root, and the contents unpack with dpkg-deb -x
#    into a temporary root;
#  - the desktop entry there passes desktop-file-validate and starts a program
#    of the package; the icon it names comes in 16, 22, 24, 32 and 48 pixels,
#    each PNG as large as its folder says, and as SVG;
#  - the AppStream metadata in usr/share/metainfo passes appstreamcli
#    validate, and its newest release is the package's version;
#  - the unpacked program prints its usage (--help) and the package's version
#    (--version) with status 0 and no display, and refuses an unknown option
#    with status 2;
#  - the unpacked program, started with a PATH that offers no tunnel program,
#    finds the stunnel-3.8.exe installed in usr/libexec/vantrelix and starts
#    it; a copy beside the program comes before it, and without either the
#    one in PATH is started; with none it starts no tunnel.
# The tunnel steps run the program headless (QT_QPA_PLATFORM=offscreen) with a
# Vantrel.ini that autostarts, and a stand-in `stunnel` that the tunnel program
# runs: it writes down what it got and sleeps, so no port or server is used.
#
# Usage: deb_check.sh PACKAGE.deb
#        deb_check.sh --cpack CPACK BUILD-DIR   (packs BUILD-DIR first)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../tunnel/tunnel_lib.sh
. "$here/../tunnel/tunnel_lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrelix-deb.XXXXXX")
cleanup() {
  [ -n "${app_pid:-}" ] && tunnel_end "$app_pid"
  local pids
  pids=$(tunnel_marked_pids "$marker")
  # shellcheck disable=SC2086  # one word per pid
  [ -n "$pids" ] && tunnel_end $pids
  rm -rf "$work"
}
marker=vantrelix-deb-check-$$-$RANDOM
trap cleanup EXIT

if [ "${1:-}" = --cpack ]; then
  echo "--- cpack -G DEB in $3"
  "$2" -G DEB --config "$3/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; tunnel_fail "cpack could not build the package"; }
  deb=$(echo "$work"/cpack/vantrelix_*.deb)
else
  deb=${1:?usage: deb_check.sh PACKAGE.deb | --cpack CPACK BUILD-DIR}
fi
[ -f "$deb" ] || tunnel_fail "no package at $deb"
echo "--- $deb"

# ---- control fields

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
version=$(field Version)
arch=$(dpkg --print-architecture)
echo "     Depends: $depends"
# depends_on PACKAGE: the Depends field names PACKAGE (with or without a version).
depends_on() { tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$1"; }

tunnel_check "package name vantrelix" test "$(field Package)" = vantrelix
tunnel_check "file name vantrelix_${version}_$arch.deb" test "$(basename "$deb")" = "vantrelix_${version}_$arch.deb"
tunnel_check "architecture $arch" test "$(field Architecture)" = "$arch"
tunnel_check "a maintainer with an address" grep -q '^[^<]\+ <[^@>]\+@[^>]\+>$' <<<"$(field Maintainer)"
tunnel_check "a description with a synopsis and a long text" test "$(field Description | wc -l)" -gt 3
for dependency in stunnel4 ca-certificates libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
  tunnel_check "depends on $dependency" depends_on "$dependency"
done

# apt resolves the package's dependencies from the archive and the
# installed packages: a simulated install, which changes nothing.
apt_installs() {
  if apt-get install -s --no-install-recommends "$(realpath "$deb")" >"$work/apt.log" 2>&1 &&
    grep -q '^Inst vantrelix ' "$work/apt.log"; then
    return 0
  fi
  cat "$work/apt.log"
  return 1
}
tunnel_check "apt can install it (simulated)" apt_installs

# ---- lintian

echo "--- lintian"
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
grep -v '^N:\|running with root privileges' "$work/lintian.log"
tunnel_check "lintian reports no error" test "$lintian_status" = 0

# ---- contents

echo "--- contents"
not_root=$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$2 != "root/root"')
tunnel_check "every file belongs to root" test -z "$not_root"
root=$work/root
tunnel_check "dpkg-deb -x unpacks the contents" dpkg-deb -x "$deb" "$root" || exit 1
usr=$root/usr
program=$usr/bin/vantrelix
tunnel_check "usr/bin/vantrelix is an executable" test -f "$program" -a -x "$program"
libexec_tunnel=$usr/libexec/vantrelix/stunnel-3.8.exe
tunnel_check "usr/libexec/vantrelix/stunnel-3.8.exe is an executable" test -f "$libexec_tunnel" -a -x "$libexec_tunnel"
tunnel_check "no stunnel-3.8.exe in usr/bin" test ! -e "$usr/bin/stunnel-3.8.exe"
tunnel_check "usr/share/doc/vantrelix/copyright" test -s "$usr/share/doc/vantrelix/copyright"
changelog_version=$(zcat "$usr/share/doc/vantrelix/changelog.gz" | dpkg-parsechangelog -l - -S Version)
tunnel_check "the changelog's newest entry is version $version" test "$changelog_version" = "$version"
for page in vantrelix vantrelix-launch stunnel-3.8.exe; do
  tunnel_check "manual page $page(1)" test -s "$usr/share/man/man1/$page.1.gz"
done

desktop=$usr/share/applications/vantrelix.desktop
tunnel_check "usr/share/applications/vantrelix.desktop" test -f "$desktop"
tunnel_check "desktop-file-validate accepts the entry" desktop-file-validate "$desktop"
# The first word of Exec names the program the menu starts: the package
# must ship it, at that full path or, for a bare name, in /usr/bin where a
# menu's PATH finds it.
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1)
exec_program=${exec_line%% *}
case $exec_program in
  /*) exec_file=$root$exec_program ;;
  *) exec_file=$usr/bin/$exec_program ;;
esac
tunnel_check "the entry starts a program of the package ($exec_program)" \
  test -f "$exec_file" -a -x "$exec_file"
icon=$(sed -n 's/^Icon=//p' "$desktop" | head -n 1)

# png_size FILE: "WIDTHxHEIGHT" from the PNG header (big-endian words at 16).
png_size() {
  local w h
  read -r w h < <(od -An -j16 -N8 -tu1 "$1" |
    awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  echo "${w}x$h"
}
is_png_of_size() { [ -f "$1" ] && [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] &&
  [ "$(png_size "$1")" = "$2" ]; }
for size in 16 22 24 32 48; do
  tunnel_check "icon $icon ${size}x$size" \
    is_png_of_size "$usr/share/icons/hicolor/${size}x$size/apps/$icon.png" "${size}x$size"
done
tunnel_check "icon $icon scalable (SVG)" grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/$icon.svg"

metainfo=$usr/share/metainfo/org.example.vantrelix.metainfo.xml
tunnel_check "usr/share/metainfo/org.example.vantrelix.metainfo.xml" test -f "$metainfo"
validate_metainfo() { appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; return 1; }; }
tunnel_check "appstreamcli validate accepts the metadata" validate_metainfo
metainfo_version=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
tunnel_check "the metadata's newest release is version $version" test "$metainfo_version" = "$version"
[ "$tunnel_failures" = 0 ] || tunnel_summary

# ---- the command line, without a display

echo "--- the command line"
# options ARGS...: the unpacked program's status, then its stdout, then its stderr.
options() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$work/opt.out" 2>"$work/opt.err"
  echo "$?"
}
tunnel_check "--version: status 0" test "$(options --version)" = 0
tunnel_check "--version prints vantrelix $version" test "$(cat "$work/opt.out")" = "vantrelix $version"
tunnel_check "--help: status 0 and the usage" \
  test "$(options --help)" = 0 -a "$(head -n 1 "$work/opt.out")" = "Usage: vantrelix [--help | --version]"
tunnel_check "--bogus: status 2" test "$(options --bogus)" = 2
usage_on_stderr_only() { grep -q '^Usage: vantrelix' "$work/opt.err" && [ ! -s "$work/opt.out" ]; }
tunnel_check "--bogus: the usage on stderr, nothing on stdout" usage_on_stderr_only

# ---- the unpacked program finds its tunnel

echo "--- the unpacked program and its tunnel"
stand_in=$work/stand-in
mkdir "$stand_in"
# The tunnel program runs the first stunnel in PATH: this one. It runs with
# only this folder in PATH, hence the full paths.
cat >"$stand_in/stunnel" <<'EOF'
#!/bin/sh
{ echo "pid $$"; echo "args $*"; /bin/cat <&3; } >"$STAND_IN_LOG.part"
/bin/mv "$STAND_IN_LOG.part" "$STAND_IN_LOG"
exec /bin/sleep 300
EOF
chmod +x "$stand_in/stunnel"
: >"$work/ca.pem"
mkdir -m 700 "$work/runtime"
server=localhost:6697

# run_program NAME: the unpacked program, headless, in a fresh folder whose
# Vantrel.ini autostarts towards $server; sets app_pid and run.
run_program() {
  run=$work/$1
  mkdir "$run"
  printf '%s\r\n' "[Main]" "Autostart=YES" "Server=$server" "Port=${server#*:}" \
    "ServiceBind=127.0.0.1" "[End]" >"$run/Vantrel.ini"
  (cd "$run" && exec env PATH="$stand_in" HOME="$run" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=offscreen VANTRELIX_CA_FILE="$work/ca.pem" STAND_IN_LOG="$run/tunnel" \
    VANTRELIX_TEST_RUN="$marker" "$program") >"$run/out" 2>&1 &
  app_pid=$!
}
# wait_file FILE SECONDS: true once FILE exists; false when the program ends first.
wait_file() {
  local _
  for _ in $(seq $(($2 * 10))); do
    [ -f "$1" ] && return 0
    tunnel_alive "$app_pid" || return 1
    sleep 0.1
  done
  return 1
}
not_alive() { ! tunnel_alive "$1"; }
parent_of() { awk '$1 == "PPid:" { print $2 }' "/proc/$1/status" 2>/dev/null; }
# end_program: SIGTERM leaves through Exit, which ends the tunnel; status 0.
end_program() {
  local rc _
  kill -TERM "$app_pid"
  for _ in $(seq 100); do
    tunnel_alive "$app_pid" || break
    sleep 0.1
  done
  tunnel_check "$1: SIGTERM ended the program" not_alive "$app_pid"
  wait "$app_pid"
  rc=$?
  app_pid=
  tunnel_check "$1: exit status 0" test "$rc" = 0 || cat "$run/out"
}

# The tunnel program as installed, and wrappers of it that first write down
# which copy was started (for the places that come before others). The
# unpacked copy is told of no installed stunnel, so that the stand-in in
# PATH is the one it runs even on a machine with stunnel4.
tunnel_launcher_without_known_stunnels "$libexec_tunnel" "$work/tunnel-unpacked"
mv "$work/tunnel-unpacked" "$libexec_tunnel"
tunnel_script=$work/tunnel-script
cp "$libexec_tunnel" "$tunnel_script"
# wrapper FILE: a stunnel-3.8.exe at FILE that writes its own path to $STAND_IN_LOG.which.
wrapper() {
  printf '#!/bin/sh\necho "$0" >"$STAND_IN_LOG.which"\nexec %s "$@"\n' "$tunnel_script" >"$1"
  chmod +x "$1"
}
# tunnel_run NAME [COPY]: the unpacked program starts a tunnel; with COPY,
# the stunnel-3.8.exe at COPY (a wrapper) is the one that was started.
tunnel_run() {
  run_program "$1"
  if tunnel_check "$1: the tunnel was started" wait_file "$run/tunnel" 20; then
    tunnel_pid=$(sed -n '1s/^pid //p' "$run/tunnel")
    [ -z "${2:-}" ] || tunnel_check "$1: the tunnel started is $2" test "$(cat "$run/tunnel.which")" = "$2"
    tunnel_check "$1: the stand-in stunnel got the configuration on descriptor 3" \
      grep -qx 'args -fd 3' "$run/tunnel"
    tunnel_check "$1: the tunnel program wrote it" \
      grep -qx "; written by stunnel-3.8.exe for: -c -d 127.0.0.1:6667 -r $server" "$run/tunnel"
    tunnel_check "$1: the tunnel is the program's child" test "$(parent_of "$tunnel_pid")" = "$app_pid"
    end_program "$1"
    for _ in $(seq 50); do tunnel_alive "$tunnel_pid" || break; sleep 0.1; done
    tunnel_check "$1: the tunnel ended with the program" not_alive "$tunnel_pid"
  else
    cat "$run/out"
    end_program "$1"
  fi
}

tunnel_run libexec
wrapper "$usr/bin/stunnel-3.8.exe"
tunnel_run beside "$usr/bin/stunnel-3.8.exe"
rm "$usr/bin/stunnel-3.8.exe" "$libexec_tunnel"
wrapper "$stand_in/stunnel-3.8.exe"
tunnel_run path "$stand_in/stunnel-3.8.exe"
rm "$stand_in/stunnel-3.8.exe"

# With no copy anywhere the same start finds no tunnel at all: the checks
# above cannot have been passed by another stunnel-3.8.exe.
run_program missing
sleep 3
tunnel_check "missing: no tunnel was started" test ! -e "$run/tunnel"
tunnel_check "missing: the program still runs" tunnel_alive "$app_pid"
# It shows the error box and waits in it: no need to be gentle.
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=

tunnel_summary

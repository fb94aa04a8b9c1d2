#!/usr/bin/env bash
# Installs the Debian packages Vantrelix needs: `deps.sh run` for building and
# running the program, `deps.sh test` for that plus everything the tests use,
# `deps.sh package` for what builds and checks the Debian package, `deps.sh
# fuzz` for the test packages plus clang's libFuzzer (tools/fuzz.sh), `deps.sh
# windows` for the Windows build (tools/windows.sh), which `deps.sh test` includes.
set -euo pipefail

run_pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins qt6-wayland libglib2.0-dev
          libxcb1-dev libxcb-xfixes0-dev stunnel4 ca-certificates fonts-dejavu-core fonts-dejavu-extra)
# The tray hosts the end-to-end tests run: trayer (XEmbed), xfce4-panel (a
# StatusNotifierItem host on X11), sway with waybar (one on Wayland), on a
# private bus (dbus-daemon, gdbus).
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth trayer xdotool
           x11-utils imagemagick openssl procps python3 desktop-file-utils openbox
           dbus-daemon python3-dbus python3-gi libglib2.0-bin xfce4-panel sway waybar grim)
# `deps.sh package`: also what builds and checks the Debian package (so do the tests).
package_pkgs=(dpkg-dev lintian desktop-file-utils appstream)

fuzz_pkgs=(clang libclang-rt-14-dev)
# The Windows build: mingw-w64 in its posix thread flavour (std::mutex), and
# Wine with its fonts to run the tests; GoogleTest's sources, built for Windows.
# NSIS and zip make the installer and the portable zip.
windows_pkgs=(cmake g++-mingw-w64-x86-64-posix wine wine64 fonts-wine googletest xvfb xauth
              imagemagick nsis zip)

pkgs=("${run_pkgs[@]}")
case "${1:-run}" in
  test) pkgs+=("${test_pkgs[@]}" "${package_pkgs[@]}" "${windows_pkgs[@]}") ;;
  windows) pkgs=("${windows_pkgs[@]}") ;;
  package) pkgs+=("${package_pkgs[@]}") ;;
  fuzz) pkgs+=("${test_pkgs[@]}" "${package_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

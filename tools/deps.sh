#!/usr/bin/env bash
# Installs the Debian packages Vantrelix needs: `deps.sh run` for building and
# running the program, `deps.sh test` for that plus everything the tests use.
set -euo pipefail

run_pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libglib2.0-dev
          stunnel4 ca-certificates fonts-dejavu-core fonts-dejavu-extra)
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth trayer xdotool
           x11-utils imagemagick openssl procps python3 desktop-file-utils
           dbus-daemon python3-dbus python3-gi)

pkgs=("${run_pkgs[@]}")
[ "${1:-run}" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"

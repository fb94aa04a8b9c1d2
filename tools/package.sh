#!/usr/bin/env bash
# Builds the Debian package vantrelix_VERSION_ARCH.deb into this folder and
# checks it (lintian, its contents, the program finding its tunnel):
#
#   ./tools/package.sh && sudo apt install ./vantrelix_*.deb
#
# It builds in a folder of its own, build-deb, without the tests and with the
# compiler and linker flags Debian builds its own packages with
# (dpkg-buildflags, every hardening feature on).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh package

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads no CPPFLAGS, so the preprocessor flags (_FORTIFY_SOURCE) go
# with the compiler's.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTRELIX_TESTS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$cxxflags -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build build-deb -j"$(nproc)"
rm -f build-deb/vantrelix_*.deb
(cd build-deb && cpack -G DEB)

deb=$(cd build-deb && echo vantrelix_*.deb)
cp "build-deb/$deb" .
bash tests/package/deb_check.sh "$deb"
echo "Built $deb: install it with  sudo apt install ./$deb"

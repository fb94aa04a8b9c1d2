#!/usr/bin/env bash
# Builds what users install from, into this folder:
#   vantrelix_VERSION_ARCH.deb              checked (lintian, its contents, the
#                                           program finding its tunnel)
#   vantrelix-VERSION-setup.exe             the Windows installer (NSIS)
#   vantrelix-VERSION-windows-x64.zip       the same files for Windows, portable
#
#   ./tools/package.sh && sudo apt install ./vantrelix_*.deb
#
# The .deb builds in a folder of its own, build-deb, without the tests and
# with the compiler and linker flags Debian builds its own packages with
# (dpkg-buildflags, every hardening feature on). The Windows files build in
# build-windows-release, without the tests; tools/windows.sh tests them
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh package
tools/deps.sh windows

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

cmake -S . -B build-windows-release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DVANTRELIX_TESTS=OFF
cmake --build build-windows-release -j"$(nproc)" --target windows_packages
cp build-windows-release/packaging/windows/vantrelix-*-setup.exe \
   build-windows-release/packaging/windows/vantrelix-*-windows-x64.zip .

echo "Built $deb: install it with  sudo apt install ./$deb"
echo "Built $(echo vantrelix-*-setup.exe) and $(echo vantrelix-*-windows-x64.zip) for Windows"

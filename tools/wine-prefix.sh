#!/bin/sh
# wine-prefix.sh boot|start|stop PREFIX: the Wine prefix the Windows tests run in.
#   boot   creates it: no debugger on a crash (its dialog would wait for a
#          click, and even without it winedbg takes minutes over a
#          backtrace; the crashed test simply fails), and Wine's own Tahoma and Marlett in its Fonts folder (Wine
#          does not find them elsewhere), so controls and menus draw as on Windows.
#   start  starts its wineserver and service processes ahead of the tests,
#          with their output on /dev/null: otherwise the first test's program
#          starts them, they inherit its output pipe and ctest waits for them.
#   stop   ends that wineserver and every process of the prefix.
set -eu
WINEPREFIX=$2
export WINEPREFIX WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all

case $1 in
  boot)
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1
    wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
      >/dev/null 2>&1
    fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    for f in tahoma.ttf tahomabd.ttf marlett.ttf; do
      [ -f "/usr/share/wine/fonts/$f" ] && cp "/usr/share/wine/fonts/$f" "$fonts/"
    done
    wineserver -w
    touch "$WINEPREFIX/.vantrelix-ready"
    ;;
  start)
    [ -f "$WINEPREFIX/.vantrelix-ready" ] || "$0" boot "$WINEPREFIX"
    # wineserver -p fails when the server runs already (a test discovery
    # started it, through wine-run.sh, with the services).
    if wineserver -p >/dev/null 2>&1 </dev/null; then
      wine cmd /c exit >/dev/null 2>&1 </dev/null
    fi
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 boot|start|stop PREFIX" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# vantrelix.exe under Wine as a person uses it, in an X session of its own
# with a window manager (openbox) and an XEmbed tray (trayer). A test driver
# (driver.exe, a Win32 program) works the panel across processes and sends
# the tray icon's callback messages to the program's tray window; xdotool
# double-clicks the icon docked in trayer. The tunnel
# is a stand-in stunnel-3.8.exe beside the program that records its command
# line and sleeps. Screenshots of the panel and the tray menu go to SHOTS.
# Usage: panel_e2e.sh vantrelix.exe driver.exe STAND_IN.exe WINEPREFIX [SHOTS]
set -uo pipefail
program=$1 driver=$2 standin=$3 shots=${5:-}
export WINEPREFIX=$4 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
# shellcheck source=SCRIPTDIR/../e2e/xsession.sh
source "$(dirname "$0")/../e2e/xsession.sh"
# At the end the prefix's server is started again on ctest's display, as the
# tests after this one expect to find it.
outer_display=${DISPLAY:-}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
restore_server() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  [ -n "$outer_display" ] && DISPLAY=$outer_display "$tools/wine-prefix.sh" start "$WINEPREFIX"
  return 0
}
trap 'restore_server; xs_cleanup' EXIT
# A trayer as wide as its icons moves them as they dock, and Wine 8 keeps an
# icon's first place for the pointer: clicks on it would miss. This one has
# a fixed width.
xs_start_x 800x600 && xs_start_wm && xs_start_trayer 120 || exit 1
# Wine's tray lives in its explorer.exe, which stays on the display the
# prefix's server started on: this session gets a server of its own (ctest
# runs this test alone).
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null

# shellcheck source=SCRIPTDIR/wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"
DRIVER=$driver DRIVE_OUT=$XS_DIR/drive.out
shot() { [ -n "$shots" ] && xs_screenshot "$shots/$1"; return 0; }

run=$XS_DIR/run
RUN_TAG=$(basename "$XS_DIR")
mkdir -p "$run"
until_true 20 gone stunnel-3.8.exe || { echo "FAIL a tunnel of another run is still there"; exit 1; }
cp "$program" "$run/vantrelix.exe"
cp "$standin" "$run/stunnel-3.8.exe"
export EXECFILE_HELPER_SLEEP_MS=600000 EXECFILE_HELPER_RECORD="Z:$run/record"
start_program() {
  (cd "$run" && exec wine "$run/vantrelix.exe" >>"$run/out" 2>&1) &
  xs_track $!
}

# ---- the first run
start_program
check "the panel is ready" drive wait-ready >/dev/null
check "the first run creates an empty Vantrel.ini" test -f "$run/Vantrel.ini" -a ! -s "$run/Vantrel.ini"
drive controls >"$run/controls"
cat "$run/controls"
titles='^title\|(Royal b.tor, Royal Kaszni, Royal .gyban legjobb \(aludni\)|Eszem a l.ma szivecsk.det :\)|Mi.rt nem lehet a L.nch.don biciklizni\? - Mert nincs rajta ped.l\.\.\.|Mi.rt van v.z a Balatonban\? - Hogy a haj.k ne porozzanak\.\.\.|Mi az abszol.t cs.sz.s\? - Szappanos hal egy v.d.r takonyban\.\.\.|Vantrel GUI 0\.2a - Haszn.ld eg.szs.ggel! - Vop)$'
check "the title is one of the six" grep -qE "$titles" "$run/controls"
check "the client area is 346 x 108" grep -qx 'client|346x108' "$run/controls"
missing=
for control in 'ComboBox|Pick Another Server' 'Edit|6657' 'Edit|127.0.0.1' 'Edit|6667' \
  'Edit|Server Description' 'Static|Local Server' 'Static|Local Port' 'Static|Port' \
  'Button|Server' 'Button|Local Info' 'Button|DEL' 'Button|Save' 'Button|Hide' 'Button|About' \
  'Button|Start Service' 'Button|Exit' 'Button|HELP' 'Button|Autostart' 'Button|System service'; do
  grep -qxF "$control" "$run/controls" || missing+=" $control"
done
check "every control is a window with its caption${missing:+ (missing:$missing)}" test -z "$missing"
shot windows-panel.png
# The icon docked in trayer (XEmbed) is a window of Wine's explorer.exe
# inside trayer's panel (without a tray, Wine would show a window of its
# own); its tooltip shows once the pointer rests on it.
docked_icon() {
  local panel w
  panel=$(xdotool search --onlyvisible --name '^panel$' 2>/dev/null | head -n 1)
  [ -n "$panel" ] || return 1
  for w in $(xdotool search --onlyvisible --classname 'explorer.exe' 2>/dev/null); do
    xwininfo -tree -id "$panel" | grep -q "^ *$(printf '0x%x' "$w") " && echo "$w" && return 0
  done
  return 1
}
until_true 10 docked_icon >/dev/null
icon=$(docked_icon)
check "the icon is docked in trayer" test -n "$icon"
tip_is() {
  local x y
  read -r x y < <(xs_window_center "$icon")
  xdotool mousemove 10 590
  sleep 0.3
  xdotool mousemove "$x" "$y"
  sleep 0.2
  xdotool mousemove "$((x + 1))" "$y"
  [ "$(drive tip)" = "$1" ]
}
check "the tooltip says the tunnel is not running" tip_is "Vantrel NOT running"

# ---- start with a typed server, the tray, the About box, stop
drive set "Pick Another Server" irc.example.net >/dev/null
drive set 6657 6697 >/dev/null
drive click "Start Service" >/dev/null
check "Start runs the tunnel program" until_true 30 running stunnel-3.8.exe
# The stand-in writes down each argument as "arg=..." and its window style.
arguments() { [ -f "$run/record" ] && [ "$(grep '^arg=' "$run/record" | tail -n +2 | cut -d= -f2- | tr '\n' ' ')" = "$1" ]; }
check "with the built command line" until_true 10 arguments "-c -d 127.0.0.1:6667 -r irc.example.net:6697 "
check "hidden" grep -qx 'show=0' "$run/record"
check "the tooltip names the server" tip_is "SSL RUNNING @irc.example.net"
check "and hides the panel" until_true 10 shown panel no
# A second start in the same folder brings the first one's panel forward and ends.
(cd "$run" && wine "$run/vantrelix.exe" >>"$run/out" 2>&1)
check "a second start shows the first one's panel" until_true 10 shown panel yes
check "and ends, leaving one instance" test "$(pgrep -c -f -- "$(basename "$XS_DIR").*vantrelix.exe")" = 1
drive tray dblclick >/dev/null
check "a double click on the icon hides the panel" until_true 10 shown panel no
drive tray dblclick >/dev/null
check "a double click on the icon shows the panel" until_true 10 shown panel yes
drive tray dblclick >/dev/null
check "and another hides it" until_true 10 shown panel no
# A real double click on the docked icon.
xs_dblclick "$icon"
check "a real double click on the docked icon shows the panel" until_true 10 shown panel yes
xs_dblclick "$icon"
check "another hides it" until_true 10 shown panel no
xs_dblclick "$icon"
check "and another shows it again" until_true 10 shown panel yes
drive click About >/dev/null
check "About shows the About box" until_true 10 shown About yes
drive click OK >/dev/null
check "OK hides it" until_true 10 shown About no
drive tray menu >/dev/null
sleep 1
shot windows-tray-menu.png
drive menu-pick 1 >/dev/null  # Stop Service, the first item while a tunnel runs
check "Stop Service in the tray menu ends the tunnel" until_true 15 gone stunnel-3.8.exe
check "and the tooltip says so" tip_is "SSL STOPPED"

# ---- a bad entry, then Exit
drive set 6667 1669x >/dev/null
drive click "Start service" >/dev/null  # the caption Stop leaves
drive box >"$run/box"  # waits for the box
cat "$run/box"
shot bad-entry.png
check "a bad entry is refused with the error box" \
  grep -qF 'Local Port: "1669x" is not a port number from 1 to 65535.' "$run/box"
drive click OK >/dev/null
check "OK closes the box" until_true 10 shown box no
check "nothing was started" gone stunnel-3.8.exe
drive set 1669x 6667 >/dev/null
drive click Autostart >/dev/null
drive click Exit >/dev/null
check "Exit ends the program" until_true 20 gone vantrelix.exe
expected=$'[Main]\r\nServerName=Server Description\r\nServiceBind=127.0.0.1\r\nPort=6697\r\nServer=irc.example.net\r\nSystemstart=NO\r\nAutostart=YES\r\n[End]\r\n'
check "Exit writes the six keys in order" test "$(cat "$run/Vantrel.ini"; echo .)" = "$expected."

# ---- a settings file another program holds open, in a folder of its own
held=$run/held
mkdir -p "$held"
cp "$program" "$held/vantrelix.exe"
held_file=$'[Main]\r\nPort=6697\r\nServerName=Held\r\n[End]\r\n'
printf '%s' "$held_file" >"$held/Vantrel.ini"
for share in read none; do
  wine "$driver" hold "Z:$held/Vantrel.ini" "$share" >"$XS_DIR/hold.out" 2>&1 &
  holder=$!
  xs_track "$holder"
  until_true 20 grep -q held "$XS_DIR/hold.out"
  (cd "$held" && exec wine "$held/vantrelix.exe" >>"$run/out" 2>&1) &
  xs_track $!
  check "held open ($share): the program starts" drive wait-ready
  check "and runs" running held.vantrelix.exe
  drive box >"$run/notice"
  shot "held-$share.png"
  drive controls >"$run/controls"
  if [ "$share" = read ]; then
    check "held open for reading by another program: its keys load" grep -qx 'Edit|Held' "$run/controls"
    check "and the notice says changes will not be saved" grep -qF 'can only be read here' "$run/notice"
  else
    check "held open by another program alone: the defaults show" grep -qx 'Edit|6657' "$run/controls"
    check "and the notice says it cannot be opened" grep -qF 'cannot be opened here' "$run/notice"
  fi
  drive click OK >/dev/null
  drive click Exit >/dev/null
  check "Exit ends the program" until_true 20 gone held.vantrelix.exe
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  check "and leaves the held file as it was" test "$(cat "$held/Vantrel.ini"; echo .)" = "$held_file."
done

# ---- Autostart on the next run, Exit from the tray menu
rm -f "$run/record"
start_program
drive wait-ready >/dev/null
until_true 5 running stunnel-3.8.exe || activate_panel
check "the next run starts the tunnel by itself" until_true 60 running stunnel-3.8.exe
shot autostart.png
check "to the saved server" until_true 10 arguments "-c -d 127.0.0.1:6667 -r irc.example.net:6697 "
check "with the panel hidden" until_true 10 shown panel no
drive tray menu >/dev/null
drive menu-pick 3 >/dev/null  # Stop Service, Show Panel, Exit
check "Exit in the tray menu ends the program" until_true 20 gone vantrelix.exe
check "and its tunnel" until_true 15 gone stunnel-3.8.exe

echo "--- vantrelix.exe's output:"
cat "$run/out"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

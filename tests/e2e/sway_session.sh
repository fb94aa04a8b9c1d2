# shellcheck shell=bash
# A Wayland desktop: sway on its headless backend (no screen, no input
# devices, software rendering) with waybar's tray, which hosts
# StatusNotifierItems, inside the test's own D-Bus session. Programs started
# after sway_start run as Wayland clients of it (QT_QPA_PLATFORM=wayland, no
# DISPLAY). Sources panel_lib.sh (and so xsession.sh) and sni_lib.sh. Then:
#
#   xs_own_bus "$0" "$@"          # first: the script runs in its own session bus
#   source tests/e2e/sway_session.sh
#   trap xs_cleanup EXIT
#   sway_start || exit 1
#   waybar_start || fail "no waybar"
#   make_run; start_program       # waits for the item on the watcher
#   sway_panel_shown              # the panel is a window in sway's tree
#
# Functions (timeouts are in seconds):
#   sway_start [WxH]          Makes $XS_DIR and starts sway with one headless
#                             output (default 800x600); waits for its socket;
#                             exports WAYLAND_DISPLAY (the socket's full path)
#                             and SWAYSOCK. sway refuses to run as root: under
#                             root it runs as nobody, with a runtime folder of
#                             its own in $XS_DIR.
#   waybar_start              Starts waybar with only its tray module and waits
#                             until it hosts StatusNotifierItems.
#   sway_panel_size           Prints "WxH" of the panel's window in sway's
#                             tree, or nothing while there is none.
#   sway_panel_shown          True while the panel is a window in the tree.
#   find_tray_icon [TIMEOUT]  (replaces panel_lib.sh's) Waits for an item on
#                             the watcher (default 5 s); prints "sni".
#   xs_screenshot FILE        (replaces xsession.sh's) Saves the output (grim).

# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/panel_lib.sh"
# shellcheck source=SCRIPTDIR/sni_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/sni_lib.sh"

_sway_socket() { compgen -G "$1/wayland-[0-9]*" | grep -v '\.lock$' | head -n 1; }
_sway_ipc() { compgen -G "$1/sway-ipc.*.sock" | head -n 1; }
_sway_ready() { [ -n "$(_sway_socket "$1")" ] && [ -n "$(_sway_ipc "$1")" ]; }

sway_start() {
  local size=${1:-800x600} dir as_user=()
  xs_make_dir || return 1
  export XDG_RUNTIME_DIR=$XS_DIR/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  dir=$XS_DIR/sway
  mkdir -m 700 "$dir"
  printf '%s\n' "output HEADLESS-1 resolution $size" 'xwayland disable' 'default_border normal' \
    >"$dir/config"
  if [ "$(id -u)" = 0 ]; then
    chmod 711 "$XS_DIR"  # nobody passes through to its own folder, sees nothing else
    chown -R nobody:nogroup "$dir"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  "${as_user[@]}" env HOME="$dir" XDG_RUNTIME_DIR="$dir" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$dir/config" >"$XS_DIR/sway.log" 2>&1 &
  xs_track $!
  _xs_retry 10 _sway_ready "$dir" || { echo "sway: did not start" >&2; cat "$XS_DIR/sway.log" >&2; return 1; }
  WAYLAND_DISPLAY=$(_sway_socket "$dir")
  SWAYSOCK=$(_sway_ipc "$dir")
  export WAYLAND_DISPLAY SWAYSOCK QT_QPA_PLATFORM=wayland
  # No EGL for Qt: the panel is drawn in software anyway, and Mesa's software
  # driver leaves a one-time allocation behind that LeakSanitizer cannot
  # name, as the driver is unloaded by then. Qt says once that it has none.
  export QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none
  unset DISPLAY QT_QPA_PLATFORMTHEME
  _xs_retry 5 swaymsg -t get_version || { echo "sway: no answer on $SWAYSOCK" >&2; return 1; }
}

waybar_start() {
  printf '%s\n' '{ "layer": "top", "position": "top", "height": 28, "modules-right": ["tray"],' \
    '  "tray": { "icon-size": 16, "spacing": 4 } }' >"$XS_DIR/waybar.json"
  # No accessibility bus: nothing on this bus would answer it.
  NO_AT_BRIDGE=1 GDK_BACKEND=wayland waybar -c "$XS_DIR/waybar.json" >"$XS_DIR/waybar.log" 2>&1 &
  xs_track $!
  _xs_retry 15 sni_host_ready || {
    echo "waybar: its tray hosts no StatusNotifierItems" >&2
    cat "$XS_DIR/waybar.log" >&2
    return 1
  }
}

sway_panel_size() {
  swaymsg -t get_tree 2>/dev/null | PANEL=$PANEL python3 -c '
import json, os, re, sys
def walk(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
for node in walk(json.load(sys.stdin)):
    if node.get("app_id") == "vantrelix" and re.match(os.environ["PANEL"], node.get("name") or ""):
        rect = node["window_rect"]
        print("%dx%d" % (rect["width"], rect["height"]))
        break
'
}

sway_panel_shown() { [ -n "$(sway_panel_size)" ]; }

# shellcheck disable=SC2120  # TIMEOUT is optional
find_tray_icon() { sni_wait_item "${1:-5}" && echo sni; }

xs_screenshot() { grim "$1"; }

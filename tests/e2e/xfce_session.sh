# shellcheck shell=bash
# Xfce's panel as the notification area: xfce4-panel with only its systray
# plugin, which hosts StatusNotifierItem icons (and XEmbed ones), on the X
# server of xsession.sh, inside the test's own D-Bus session. Sources
# panel_lib.sh (and so xsession.sh) and sni_lib.sh. Then:
#
#   xs_own_bus "$0" "$@"          # first: the script runs in its own session bus
#   source tests/e2e/xfce_session.sh
#   trap xs_cleanup EXIT
#   xs_start_x || exit 1
#   xfce_start_panel || fail "no xfce4-panel"
#   make_run; start_program 15    # tray_icon is the icon's box in the panel
#
# Functions (timeouts are in seconds):
#   xfce_start_panel          Starts the settings daemon (xfconfd) and
#                             xfce4-panel with a private configuration in
#                             $XS_DIR: one panel across the top of the screen
#                             holding a systray. Waits until the panel hosts
#                             StatusNotifierItems.
#   find_tray_icon [TIMEOUT]  (replaces panel_lib.sh's) Waits (default 5 s)
#                             for an item on the watcher and for the systray to
#                             show it; prints the systray's window, which
#                             holds the one icon, so xs_click clicks the icon.
#   xfce_wait_menu [TIMEOUT]  Waits (default 5 s) for the tray menu the panel
#                             draws; sets xfce_menu to its window.

# shellcheck source=SCRIPTDIR/panel_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/panel_lib.sh"
# shellcheck source=SCRIPTDIR/sni_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/sni_lib.sh"

_xfce_config() {
  cat <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
XML
}

xfce_start_panel() {
  local channels=$XS_DIR/xfce/config/xfce4/xfconf/xfce-perchannel-xml xfconfd
  mkdir -p "$channels" "$XS_DIR/xfce/cache" "$XS_DIR/xfce/data"
  _xfce_config >"$channels/xfce4-panel.xml"
  export XDG_CONFIG_HOME=$XS_DIR/xfce/config XDG_CACHE_HOME=$XS_DIR/xfce/cache
  export XDG_DATA_HOME=$XS_DIR/xfce/data
  # No accessibility bus: nothing on this bus would answer it.
  export NO_AT_BRIDGE=1
  xfconfd=$(compgen -G '/usr/lib/*/xfce4/xfconf/xfconfd' | head -n 1)
  [ -x "$xfconfd" ] || { echo "xfce: no xfconfd" >&2; return 1; }
  "$xfconfd" >"$XS_DIR/xfconfd.log" 2>&1 &
  xs_track $!
  # The panel reads its configuration through the daemon: it must be there first.
  gdbus wait --session --timeout 10 org.xfce.Xfconf || { echo "xfce: xfconfd did not start" >&2; return 1; }
  xfce4-panel --disable-wm-check >"$XS_DIR/xfce4-panel.log" 2>&1 &
  xs_track $!
  _xs_retry 15 sni_host_ready || {
    echo "xfce: the panel hosts no StatusNotifierItems" >&2
    cat "$XS_DIR/xfce4-panel.log" >&2
    return 1
  }
}

# The systray is the plugin window inside the panel at the top; it is 1 pixel
# wide while it holds no icon.
_xfce_systray() {
  # shellcheck disable=SC2034  # set by the eval
  local w X Y WIDTH HEIGHT SCREEN
  for w in $(xdotool search --onlyvisible --class '^wrapper-2.0$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    ((Y == 0 && WIDTH >= 16)) && { echo "$w"; return 0; }
  done
  return 1
}

# shellcheck disable=SC2120  # TIMEOUT is optional
find_tray_icon() {
  local timeout=${1:-5}
  sni_wait_item "$timeout" || return 1
  _xs_retry "$timeout" _xfce_systray || return 1
  _xfce_systray
}

_xfce_menu() {
  # shellcheck disable=SC2034  # set by the eval
  local w X Y WIDTH HEIGHT SCREEN
  for w in $(xdotool search --onlyvisible --class '^wrapper-2.0$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    ((Y > 0 && HEIGHT > 20)) && { echo "$w"; return 0; }
  done
  return 1
}

# shellcheck disable=SC2120  # TIMEOUT is optional
xfce_wait_menu() {
  xfce_menu=
  _xs_retry "${1:-5}" _xfce_menu || return 1
  # shellcheck disable=SC2034  # read by the scripts that source this
  xfce_menu=$(_xfce_menu)
  sleep 0.3 # the menu takes the keyboard once it is mapped
}

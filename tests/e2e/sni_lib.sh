# shellcheck shell=bash
# The StatusNotifierItem side of a tray, read and driven over the session bus
# with gdbus, as a panel does: the watcher's list of items, an item's
# properties, Activate, and the item's exported menu (com.canonical.dbusmenu).
# Source it after xsession.sh, inside a D-Bus session (xs_own_bus).
#
# Functions (timeouts are in seconds):
#   sni_host_ready            True once a StatusNotifierWatcher is on the bus
#                             and says a host is registered with it.
#   sni_wait_item [TIMEOUT]   Waits (default 10 s) for an item on the watcher;
#                             sets sni_service and sni_path to the first one.
#                             The functions below talk to the first item
#                             registered at the time of the call.
#   sni_items                 Prints the watcher's RegisteredStatusNotifierItems.
#   sni_wait_no_item [TIMEOUT]
#                             Waits (default 5 s) until no item is registered.
#   sni_tooltip               Prints the title of the item's ToolTip.
#   sni_wait_tooltip REGEX [TIMEOUT]
#                             Waits (default 5 s) until the tooltip matches REGEX.
#   sni_activate [X Y]        Calls the item's Activate, as a left click on it.
#   sni_menu_layout           Prints the item's menu, one line per entry:
#                             "ID VISIBLE LABEL" (separators have no label).
#   sni_menu_shows LABEL      True when the menu has a visible entry LABEL.
#   sni_menu_click LABEL      Clicks the visible menu entry LABEL as a panel
#                             does when it is chosen (Event "clicked").
# Variables: sni_service, sni_path (set by sni_wait_item).

SNI_WATCHER=org.kde.StatusNotifierWatcher

_sni_watcher_prop() {
  gdbus call --session --dest "$SNI_WATCHER" --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get "$SNI_WATCHER" "$1" 2>/dev/null
}

sni_host_ready() { [[ "$(_sni_watcher_prop IsStatusNotifierHostRegistered)" == *true* ]]; }

# Items are "SERVICE/PATH" (or a bare service, meaning /StatusNotifierItem).
sni_items() { _sni_watcher_prop RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'"; }

_sni_has_item() { [ -n "$(sni_items)" ]; }
_sni_no_item() { [ -z "$(sni_items)" ]; }
# shellcheck disable=SC2120  # TIMEOUT is optional
# shellcheck disable=SC2120  # TIMEOUT is optional
sni_wait_no_item() { _xs_retry "${1:-5}" _sni_no_item; }

# Sets sni_service and sni_path to the first registered item.
_sni_find() {
  local item
  item=$(sni_items | head -n 1)
  [ -n "$item" ] || { echo "sni: no item on the watcher" >&2; return 1; }
  sni_service=${item%%/*}
  sni_path=/${item#*/}
  [ "$item" = "$sni_service" ] && sni_path=/StatusNotifierItem
  return 0
}

sni_wait_item() { _xs_retry "${1:-10}" _sni_has_item && _sni_find; }

# Calls a method of the first registered item: PATH (empty: the item's own) METHOD ARGS...
_sni_call() {
  local path=$1 method=$2
  shift 2
  _sni_find || return 1
  gdbus call --session --dest "$sni_service" --object-path "${path:-$sni_path}" --method "$method" "$@"
}

sni_tooltip() {
  _sni_call "" org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip |
    sed -n "s/.*\[\], '\(.*\)', '[^']*')>,)\$/\1/p"
}

_sni_tooltip_matches() { [[ "$(sni_tooltip)" =~ $1 ]]; }
sni_wait_tooltip() { _xs_retry "${2:-5}" _sni_tooltip_matches "$1"; }

# shellcheck disable=SC2120  # X and Y are optional
sni_activate() { _sni_call "" org.kde.StatusNotifierItem.Activate "${1:-0}" "${2:-0}" >/dev/null; }

_sni_menu_path() {
  _sni_call "" org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu |
    grep -o "'/[^']*'" | tr -d "'"
}

sni_menu_layout() {
  _sni_call "$(_sni_menu_path)" com.canonical.dbusmenu.GetLayout 0 'int32 -1' '@as []' |
    grep -oE "<\([0-9]+, \{[^}]*\}" | while read -r entry; do
      local id visible label
      id=$(sed -E 's/^<\(([0-9]+),.*/\1/' <<<"$entry")
      visible=$(grep -q "'visible': <false>" <<<"$entry" && echo hidden || echo visible)
      label=$(sed -nE "s/.*'label': <'([^']*)'>.*/\1/p" <<<"$entry")
      echo "$id $visible $label"
    done
}

# The id of the visible entry labelled $1 (reads the whole layout: no broken pipe).
_sni_menu_id() {
  sni_menu_layout | awk -v want="$1" '
    $2 == "visible" && !id { l = $0; sub(/^[0-9]+ visible /, "", l); if (l == want) id = $1 }
    END { if (id) print id }'
}

sni_menu_shows() { [ -n "$(_sni_menu_id "$1")" ]; }

sni_menu_click() {
  local id
  id=$(_sni_menu_id "$1")
  [ -n "$id" ] || { echo "sni: no visible menu entry $1" >&2; return 1; }
  _sni_call "$(_sni_menu_path)" com.canonical.dbusmenu.Event "$id" clicked '<int32 0>' 'uint32 0' >/dev/null
}

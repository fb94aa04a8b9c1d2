#pragma once
// Whether the desktop has a notification area, by the two ways Qt's tray icon
// can reach one: a StatusNotifierItem host on the D-Bus session bus (KDE,
// Xfce, LXQt, GNOME with AppIndicator, every Wayland panel) or, on X11 only,
// an XEmbed system tray (trayer, stalonetray, older panels).
namespace platform::tray {

enum class TTrayProtocol { StatusNotifier, XEmbed };

// True when a host of that protocol is there now. Asks the X server, or the
// session bus daemon, each time: a round trip or two. The StatusNotifierItem
// watcher itself is asked (at most a second) only until it says yes, and
// again when another process takes its name.
bool TrayHostPresent(TTrayProtocol Protocol);

}  // namespace platform::tray

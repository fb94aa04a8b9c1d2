#pragma once
// Whether the desktop has a notification area, by the two ways Qt's tray icon
// can reach one: a StatusNotifierItem host on the D-Bus session bus (KDE,
// Xfce, LXQt, GNOME with AppIndicator, every Wayland panel) or, on X11 only,
// an XEmbed system tray (trayer, stalonetray, older panels).
namespace platform::tray {

enum class TTrayProtocol { StatusNotifier, XEmbed };

// True when a host of that protocol is there now. Asks the session bus or the
// X server each time (a round trip or two, bounded by a one-second timeout).
bool TrayHostPresent(TTrayProtocol Protocol);

}  // namespace platform::tray

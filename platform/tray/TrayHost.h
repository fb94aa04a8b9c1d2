#pragma once
// Whether the desktop has a notification area, by the two ways Qt's tray icon
// can reach one: a StatusNotifierItem host on the D-Bus session bus (KDE,
// Xfce, LXQt, GNOME with AppIndicator, every Wayland panel) or, on X11 only,
// an XEmbed system tray (trayer, stalonetray, older panels).
#include <functional>
#include <memory>

namespace platform::tray {

enum class TTrayProtocol { StatusNotifier, XEmbed };

// The hosts there are, as the desktop last announced them. Kept up to date by
// the desktop's own announcements, never by asking again and again: a
// program that waits in its tray does not wake up while nothing changes.
class TTrayHosts {
 public:
  virtual ~TTrayHosts() = default;
  virtual bool Present(TTrayProtocol Protocol) const = 0;
  // True while the answer about a StatusNotifierItem host is still out (at
  // start, and after each announcement): Qt asks the same question when it
  // makes its first tray icon and takes the XEmbed tray only on a no.
  virtual bool Deciding() const { return false; }
  // Handler runs after Present() or Deciding() has changed.
  void SetOnChange(std::function<void()> Handler) { FOnChange = std::move(Handler); }

 protected:
  void Changed() const {
    if (FOnChange) FOnChange();
  }

 private:
  std::function<void()> FOnChange;
};

// The desktop's hosts: the watcher on the session bus, and the X server's
// tray selection when the program runs on X11. Needs the Qt application.
std::unique_ptr<TTrayHosts> WatchTrayHosts();

}  // namespace platform::tray

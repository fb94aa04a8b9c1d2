#pragma once
// The desktop's notification area through Qt's tray icon. Exposed here only
// for what its own tests and the program's forms may need to see.
#include <QElapsedTimer>
#include <QEvent>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <map>
#include <optional>
#include <vector>

#include "platform/tray/NotificationActions.h"
#include "platform/tray/NotifyArea.h"
#include "platform/tray/TrayHost.h"

namespace platform::tray {

// Turns Qt's activation reasons into the mouse messages a tray icon reports:
// a click as left press and release, a double click as double click and left
// release, the context request as right press and release, a middle click as
// middle press and release. Desktops that speak the StatusNotifierItem
// protocol report a double click as two clicks; a click that follows a click
// within the double-click interval is therefore taken as a double click.
class TActivationTranslator {
 public:
  explicit TActivationTranslator(int DoubleClickIntervalMs) : FInterval(DoubleClickIntervalMs) {}
  // NowMs: a monotonic clock in milliseconds.
  std::vector<unsigned> Translate(QSystemTrayIcon::ActivationReason Reason, qint64 NowMs);

 private:
  int FInterval;
  bool FClickPending = false;  // a lone click that a second one would make a double click
  qint64 FLastClick = 0;
};

// The notification area through QSystemTrayIcon. Qt picks the way to the
// desktop's tray once per process, when the first tray icon is made: the
// StatusNotifierItem protocol when a host is registered on the session bus
// then, else the XEmbed tray of X11, else none for good. So no QSystemTrayIcon
// is made before a host is there: icons wait in their records, and the first
// icon is made when the desktop announces a host, whenever that is. On a StatusNotifierItem host the desktop draws the tray
// menu itself, so the window's menu is handed over with the icon.
class TQtNotifyArea : public TNotifyArea {
 public:
  // Hosts says which hosts are there and when that changes.
  explicit TQtNotifyArea(std::unique_ptr<TTrayHosts> Hosts = WatchTrayHosts());
  // Icons go before the windows their activations would reach.
  ~TQtNotifyArea() override;

  TWindowHandle AllocateHWnd(TWndMethod Proc) override;
  void DeallocateHWnd(TWindowHandle Wnd) override;
  TLResult DefWindowProc(TWindowHandle, unsigned, TWParam, TLParam) override { return 0; }
  bool ShellNotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data,
                       const QIcon& Picture) override;
  QPoint GetCursorPos() override;
  void SetForegroundWindow(vcl::HWND Window) override;
  void PostMessage(vcl::HWND Window, unsigned Msg, TWParam WParam, TLParam LParam) override;
  void TrackPopupMenu(vcl::TPopupMenu& Menu, int X, int Y) override;
  bool Available() const override { return FAvailable; }
  void SetOnAvailableChange(TWindowHandle Wnd, std::function<void()> Handler) override;
  void SetMenu(TWindowHandle Wnd, vcl::TPopupMenu* Menu) override;
  // Through the desktop's notification service, or the icon's own balloon.
  bool ShowBalloon(const TNotifyIconData& Data, const std::string& Title,
                   const std::string& Text) override;
  bool ShowBalloonWithAction(const TNotifyIconData& Data, const std::string& Title,
                             const std::string& Text, const std::string& ActionLabel,
                             std::function<void()> OnAction) override;

  // The way the icons reach the desktop; none before the first icon showed.
  std::optional<TTrayProtocol> Protocol() const { return FProtocol; }
  // Whether the icon is on the desktop (made as a QSystemTrayIcon).
  bool Shown(TWindowHandle Wnd, std::uint32_t ID) const;
  // The menu the desktop draws for the icon; null when the desktop does not draw one.
  QMenu* DesktopMenu(TWindowHandle Wnd, std::uint32_t ID) const;

 private:
  using TKey = std::pair<TWindowHandle, std::uint32_t>;
  struct TIcon {
    explicit TIcon(int DoubleClickInterval) : Translator(DoubleClickInterval) {}
    TActivationTranslator Translator;
    unsigned CallbackMessage = 0;
    QIcon Picture;
    QString Tip;
    // Declared before Tray, so that it goes after Qt has let go of it.
    std::unique_ptr<QMenu> Menu;
    std::unique_ptr<QSystemTrayIcon> Tray;  // null while the icon waits for a host
  };

  bool HostPresent() const;
  // After the hosts changed: shows the icons that waited for one, then tells
  // the windows when Available() changed.
  void HostsChanged();
  void Apply(TIcon& Icon, const TNotifyIconData& Data, const QIcon& Picture);
  void ShowOnDesktop(TKey Key, TIcon& Icon);
  void HandOverMenu(TKey Key, TIcon& Icon);
  void Activated(TKey Key, QSystemTrayIcon::ActivationReason Reason);

  std::unique_ptr<TTrayHosts> FHosts;
  std::optional<TTrayProtocol> FProtocol;
  bool FAvailable = false;
  QObject FContext;  // receives the queued activations and the answers of the bus
  QElapsedTimer FClock;
  std::map<TWindowHandle, TWndMethod> FWindows;
  std::map<TWindowHandle, std::function<void()>> FOnAvailableChange;
  std::map<TWindowHandle, QPointer<QMenu>> FMenus;
  std::map<TKey, TIcon> FIcons;
  TWindowHandle FNextWindow = 1;
  // The actions of the notifications shown, once the first one offered any.
  std::unique_ptr<TNotificationActions> FActions;
  // What a click on an icon's own balloon runs: the latest balloon's action.
  std::map<TKey, std::function<void()>> FBalloonActions;
};

// A message posted to a form's window; forms that care handle it in event().
class TPostedMessage : public QEvent {
 public:
  TPostedMessage(unsigned Msg, TWParam WParam, TLParam LParam)
      : QEvent(Type()), FMsg(Msg), FWParam(WParam), FLParam(LParam) {}
  static QEvent::Type Type();
  unsigned Msg() const { return FMsg; }
  TWParam WParam() const { return FWParam; }
  TLParam LParam() const { return FLParam; }

 private:
  unsigned FMsg;
  TWParam FWParam;
  TLParam FLParam;
};

}  // namespace platform::tray

#include "platform/tray/QtNotifyArea.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QElapsedTimer>
#include <QWidget>
#include <cstring>
#include <map>

#include "platform/text/Win1250.h"
#include "platform/vcl/Menus.h"

namespace platform::tray {

std::vector<unsigned> TActivationTranslator::Translate(QSystemTrayIcon::ActivationReason Reason,
                                                       qint64 NowMs) {
  switch (Reason) {
    case QSystemTrayIcon::Trigger:
      if (FClickPending && NowMs - FLastClick <= FInterval) {
        FClickPending = false;
        return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
      }
      FClickPending = true;
      FLastClick = NowMs;
      return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    case QSystemTrayIcon::DoubleClick:
      FClickPending = false;
      return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::Context:
      FClickPending = false;
      return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
      FClickPending = false;
      return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    default:
      return {};
  }
}

QEvent::Type TPostedMessage::Type() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

namespace {

class TQtNotifyArea : public TNotifyArea {
 public:
  TQtNotifyArea() { FClock.start(); }
  // Icons go before the windows their activations would reach.
  ~TQtNotifyArea() override { FIcons.clear(); }

  TWindowHandle AllocateHWnd(TWndMethod Proc) override {
    const TWindowHandle wnd = FNextWindow++;
    FWindows.emplace(wnd, std::move(Proc));
    return wnd;
  }

  void DeallocateHWnd(TWindowHandle Wnd) override {
    // A window takes its icons with it.
    std::erase_if(FIcons, [Wnd](const auto& icon) { return icon.first.first == Wnd; });
    FWindows.erase(Wnd);
  }

  TLResult DefWindowProc(TWindowHandle, unsigned, TWParam, TLParam) override { return 0; }

  bool ShellNotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data,
                       const QIcon& Picture) override {
    const TKey key{Data.Wnd, Data.uID};
    auto it = FIcons.find(key);
    switch (Message) {
      case TNotifyIconMessage::NIM_ADD: {
        if (it != FIcons.end() || !FWindows.contains(Data.Wnd)) return false;
        TIcon& icon = FIcons.try_emplace(key, QApplication::doubleClickInterval()).first->second;
        icon.Tray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(
            icon.Tray.get(), &QSystemTrayIcon::activated, &FContext,
            [this, key](QSystemTrayIcon::ActivationReason reason) { Activated(key, reason); },
            // Handled after Qt's own mouse handling has returned, so a handler
            // may open a menu or remove this very icon.
            Qt::QueuedConnection);
        Apply(icon, Data, Picture);
        icon.Tray->show();
        return true;
      }
      case TNotifyIconMessage::NIM_MODIFY:
        if (it == FIcons.end()) return false;
        Apply(it->second, Data, Picture);
        return true;
      case TNotifyIconMessage::NIM_DELETE:
        if (it == FIcons.end()) return false;
        it->second.Tray->hide();
        FIcons.erase(it);
        return true;
    }
    return false;
  }

  QPoint GetCursorPos() override { return QCursor::pos(); }

  void SetForegroundWindow(vcl::HWND Window) override {
    // A hidden form stays hidden; a shown one comes to the front.
    if (!Window || !Window->isVisible()) return;
    Window->raise();
    Window->activateWindow();
  }

  void PostMessage(vcl::HWND Window, unsigned Msg, TWParam WParam, TLParam LParam) override {
    if (!Window) return;
    // The event queue takes ownership of the event.
    QCoreApplication::postEvent(Window, new TPostedMessage(Msg, WParam, LParam));
  }

  void TrackPopupMenu(vcl::TPopupMenu& Menu, int X, int Y) override { Menu.Popup(X, Y); }

  // Qt's tray icon hands a message to the desktop's notification service only
  // when the tray itself speaks D-Bus; beside an XEmbed tray it draws its own
  // balloon even where a notification service runs. So the service is asked
  // first, and the icon's balloon shows the message when no service answers.
  bool ShowBalloon(const TNotifyIconData& Data, const std::string& Title,
                   const std::string& Text) override {
    auto it = FIcons.find(TKey{Data.Wnd, Data.uID});
    QPointer<QSystemTrayIcon> tray = it != FIcons.end() ? it->second.Tray.get() : nullptr;
    const QString title = FromWin1250(Title);
    const QString text = FromWin1250(Text);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      if (!tray) return false;
      tray->showMessage(title, text);
      return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify");
    QVariantMap hints;
    hints.insert("desktop-entry", QStringLiteral("vantrelix"));
    // The program names itself in the title.
    call << title << 0u << QStringLiteral("vantrelix") << title
         << text << QStringList() << hints << -1;
    // The answer comes later through the event loop; nothing waits for it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &FContext);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &FContext,
                     [watcher, tray, title, text] {
                       if (watcher->isError() && tray) tray->showMessage(title, text);
                       watcher->deleteLater();
                     });
    return true;
  }

 private:
  using TKey = std::pair<TWindowHandle, std::uint32_t>;
  struct TIcon {
    explicit TIcon(int DoubleClickInterval) : Translator(DoubleClickInterval) {}
    std::unique_ptr<QSystemTrayIcon> Tray;
    TActivationTranslator Translator;
    unsigned CallbackMessage = 0;
  };

  static void Apply(TIcon& Icon, const TNotifyIconData& Data, const QIcon& Picture) {
    if (Data.uFlags & NIF_MESSAGE) Icon.CallbackMessage = Data.uCallbackMessage;
    if (Data.uFlags & NIF_ICON) Icon.Tray->setIcon(Picture);
    if (Data.uFlags & NIF_TIP)
      Icon.Tray->setToolTip(
          FromWin1250(std::string(Data.szTip, strnlen(Data.szTip, sizeof Data.szTip))));
  }

  void Activated(TKey Key, QSystemTrayIcon::ActivationReason Reason) {
    auto icon = FIcons.find(Key);
    if (icon == FIcons.end()) return;
    const unsigned callback = icon->second.CallbackMessage;
    const std::vector<unsigned> mouse = icon->second.Translator.Translate(Reason, FClock.elapsed());
    for (unsigned m : mouse) {
      // Each message may change what is there: look the window up again.
      if (!FIcons.contains(Key)) return;
      auto window = FWindows.find(Key.first);
      if (window == FWindows.end()) return;
      const TWndMethod proc = window->second;
      TMessage message{callback, Key.second, static_cast<TLParam>(m), 0};
      proc(message);
    }
  }

  QObject FContext;  // receives the queued activations
  QElapsedTimer FClock;
  std::map<TWindowHandle, TWndMethod> FWindows;
  std::map<TKey, TIcon> FIcons;
  TWindowHandle FNextWindow = 1;
};

}  // namespace

std::unique_ptr<TNotifyArea> MakeQtNotifyArea() { return std::make_unique<TQtNotifyArea>(); }

}  // namespace platform::tray

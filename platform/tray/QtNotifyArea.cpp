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

#include "platform/text/Markup.h"
#include "platform/text/Win1250.h"
#include "platform/tray/NotificationIcon.h"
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

TQtNotifyArea::TQtNotifyArea(std::unique_ptr<TTrayHosts> Hosts) : FHosts(std::move(Hosts)) {
  FClock.start();
  FAvailable = HostPresent();
  FHosts->SetOnChange([this] { HostsChanged(); });
}

TQtNotifyArea::~TQtNotifyArea() {
  FHosts->SetOnChange(nullptr);
  FIcons.clear();
}

bool TQtNotifyArea::HostPresent() const {
  // Once Qt has picked its way, only a host of that kind can show the icons.
  if (FProtocol) return FHosts->Present(*FProtocol);
  return FHosts->Present(TTrayProtocol::StatusNotifier) || FHosts->Present(TTrayProtocol::XEmbed);
}

void TQtNotifyArea::HostsChanged() {
  const bool available = HostPresent();
  if (available)
    for (auto& [key, icon] : FIcons) ShowOnDesktop(key, icon);
  if (available == FAvailable) return;
  FAvailable = available;
  // A copy: a handler may deallocate its window, or another one.
  const auto handlers = FOnAvailableChange;
  for (const auto& [wnd, handler] : handlers)
    if (FOnAvailableChange.contains(wnd)) handler();
}

TWindowHandle TQtNotifyArea::AllocateHWnd(TWndMethod Proc) {
  const TWindowHandle wnd = FNextWindow++;
  FWindows.emplace(wnd, std::move(Proc));
  return wnd;
}

void TQtNotifyArea::DeallocateHWnd(TWindowHandle Wnd) {
  // A window takes its icons with it.
  std::erase_if(FIcons, [Wnd](const auto& icon) { return icon.first.first == Wnd; });
  FWindows.erase(Wnd);
  FOnAvailableChange.erase(Wnd);
  FMenus.erase(Wnd);
}

bool TQtNotifyArea::ShellNotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data,
                                    const QIcon& Picture) {
  const TKey key{Data.Wnd, Data.uID};
  auto it = FIcons.find(key);
  switch (Message) {
    case TNotifyIconMessage::NIM_ADD: {
      if (it != FIcons.end() || !FWindows.contains(Data.Wnd)) return false;
      TIcon& icon = FIcons.try_emplace(key, QApplication::doubleClickInterval()).first->second;
      Apply(icon, Data, Picture);
      if (FAvailable) ShowOnDesktop(key, icon);
      return true;
    }
    case TNotifyIconMessage::NIM_MODIFY:
      if (it == FIcons.end()) return false;
      Apply(it->second, Data, Picture);
      return true;
    case TNotifyIconMessage::NIM_DELETE:
      if (it == FIcons.end()) return false;
      if (it->second.Tray) it->second.Tray->hide();
      FIcons.erase(it);
      return true;
  }
  return false;
}

void TQtNotifyArea::Apply(TIcon& Icon, const TNotifyIconData& Data, const QIcon& Picture) {
  if (Data.uFlags & NIF_MESSAGE) Icon.CallbackMessage = Data.uCallbackMessage;
  if (Data.uFlags & NIF_ICON) Icon.Picture = Picture;
  if (Data.uFlags & NIF_TIP)
    Icon.Tip = FromWin1250(std::string(Data.szTip, strnlen(Data.szTip, sizeof Data.szTip)));
  if (!Icon.Tray) return;
  Icon.Tray->setIcon(Icon.Picture);
  Icon.Tray->setToolTip(Icon.Tip);
}

void TQtNotifyArea::ShowOnDesktop(TKey Key, TIcon& Icon) {
  if (Icon.Tray) return;
  if (!FProtocol) {
    // What Qt is about to pick, as it picks it: the XEmbed tray only once the
    // watcher on the bus has said no.
    if (FHosts->Present(TTrayProtocol::StatusNotifier))
      FProtocol = TTrayProtocol::StatusNotifier;
    else if (!FHosts->Deciding() && FHosts->Present(TTrayProtocol::XEmbed))
      FProtocol = TTrayProtocol::XEmbed;
    else
      return;
  }
  Icon.Tray = std::make_unique<QSystemTrayIcon>();
  QObject::connect(
      Icon.Tray.get(), &QSystemTrayIcon::activated, &FContext,
      [this, Key](QSystemTrayIcon::ActivationReason reason) { Activated(Key, reason); },
      // Handled after Qt's own mouse handling has returned, so a handler
      // may open a menu or remove this very icon.
      Qt::QueuedConnection);
  Icon.Tray->setIcon(Icon.Picture);
  Icon.Tray->setToolTip(Icon.Tip);
  HandOverMenu(Key, Icon);
  Icon.Tray->show();
}

void TQtNotifyArea::HandOverMenu(TKey Key, TIcon& Icon) {
  // The XEmbed tray leaves the menu to the program (TrackPopupMenu).
  if (!Icon.Tray || FProtocol != TTrayProtocol::StatusNotifier) return;
  const auto source = FMenus.find(Key.first);
  QMenu* menu = source != FMenus.end() ? source->second.data() : nullptr;
  if (!menu && !Icon.Menu) return;
  if (!Icon.Menu) {
    Icon.Menu = std::make_unique<QMenu>();
    Icon.Tray->setContextMenu(Icon.Menu.get());
  }
  // The desktop's menu shares the window menu's items: the same actions, so
  // their visibility follows and choosing one clicks it. Qt keeps one menu
  // per icon exported; it is refilled rather than replaced.
  for (QAction* action : Icon.Menu->actions()) Icon.Menu->removeAction(action);
  if (menu) Icon.Menu->addActions(menu->actions());
}

void TQtNotifyArea::SetOnAvailableChange(TWindowHandle Wnd, std::function<void()> Handler) {
  if (!FWindows.contains(Wnd)) return;
  FOnAvailableChange[Wnd] = std::move(Handler);
}

void TQtNotifyArea::SetMenu(TWindowHandle Wnd, vcl::TPopupMenu* Menu) {
  if (!FWindows.contains(Wnd)) return;
  // Held weakly: the menu may go before the window without a word.
  FMenus[Wnd] = Menu ? Menu->Handle() : nullptr;
  for (auto& [key, icon] : FIcons)
    if (key.first == Wnd) HandOverMenu(key, icon);
}

// Qt's tray icon hands a message to the desktop's notification service only
// when the tray itself speaks D-Bus; beside an XEmbed tray it draws its own
// balloon even where a notification service runs. So the service is asked
// first, and the icon's balloon shows the message when no service answers.
bool TQtNotifyArea::ShowBalloon(const TNotifyIconData& Data, const std::string& Title,
                                const std::string& Text) {
  return ShowBalloonWithAction(Data, Title, Text, {}, {});
}

bool TQtNotifyArea::ShowBalloonWithAction(const TNotifyIconData& Data, const std::string& Title,
                                          const std::string& Text, const std::string& ActionLabel,
                                          std::function<void()> OnAction) {
  const TKey key{Data.Wnd, Data.uID};
  auto it = FIcons.find(key);
  QPointer<QSystemTrayIcon> tray = it != FIcons.end() ? it->second.Tray.get() : nullptr;
  const QString title = FromWin1250(Title);
  const QString text = FromWin1250(Text);
  // The icon's own balloon: a click on it runs the latest balloon's action.
  auto balloon = [this, key, tray, title, text, OnAction] {
    if (!tray) return;
    FBalloonActions[key] = OnAction;
    if (!tray->property("vantrelixBalloonClick").toBool()) {
      tray->setProperty("vantrelixBalloonClick", true);
      QObject::connect(tray, &QSystemTrayIcon::messageClicked, &FContext, [this, key] {
        const auto action = FBalloonActions.find(key);
        if (action == FBalloonActions.end() || !action->second) return;
        const std::function<void()> run = std::move(action->second);
        FBalloonActions.erase(action);
        run();
      });
    }
    tray->showMessage(title, text);
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    if (!tray) return false;
    balloon();
    return true;
  }
  QStringList actions;
  if (OnAction) {
    // "default" is a click on the notification itself.
    actions << QStringLiteral("default") << FromWin1250(ActionLabel) << QStringLiteral("trust")
            << FromWin1250(ActionLabel);
    if (!FActions) FActions = std::make_unique<TNotificationActions>();
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify");
  const QImage picture =
      it != FIcons.end() ? it->second.Picture.pixmap(QSize(48, 48)).toImage() : QImage();
  const TNotificationIcon icon = ProgramNotificationIcon(QStringLiteral("vantrelix"), picture);
  QVariantMap hints = icon.Hints;
  hints.insert("desktop-entry", QStringLiteral("vantrelix"));
  // The program names itself in the title.
  // The service reads the body as markup; the text is plain.
  call << title << 0u << icon.AppIcon << title << FromWin1250(EscapeMarkup(Text)) << actions
       << hints << -1;
  // The answer comes later through the event loop; nothing waits for it.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &FContext);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &FContext,
                   [this, watcher, balloon, OnAction] {
                     if (watcher->isError())
                       balloon();
                     else if (OnAction)
                       FActions->Add(watcher->reply().arguments().value(0).toUInt(), OnAction);
                     watcher->deleteLater();
                   });
  return true;
}

bool TQtNotifyArea::Shown(TWindowHandle Wnd, std::uint32_t ID) const {
  const auto it = FIcons.find({Wnd, ID});
  return it != FIcons.end() && it->second.Tray;
}

QMenu* TQtNotifyArea::DesktopMenu(TWindowHandle Wnd, std::uint32_t ID) const {
  const auto it = FIcons.find({Wnd, ID});
  return it != FIcons.end() ? it->second.Menu.get() : nullptr;
}

QPoint TQtNotifyArea::GetCursorPos() { return QCursor::pos(); }

void TQtNotifyArea::SetForegroundWindow(vcl::HWND Window) {
  // A hidden form stays hidden; a shown one comes to the front.
  if (!Window || !Window->isVisible()) return;
  Window->raise();
  Window->activateWindow();
}

void TQtNotifyArea::PostMessage(vcl::HWND Window, unsigned Msg, TWParam WParam, TLParam LParam) {
  if (!Window) return;
  // The event queue takes ownership of the event.
  QCoreApplication::postEvent(Window, new TPostedMessage(Msg, WParam, LParam));
}

void TQtNotifyArea::TrackPopupMenu(vcl::TPopupMenu& Menu, int X, int Y) { Menu.Popup(X, Y); }

void TQtNotifyArea::Activated(TKey Key, QSystemTrayIcon::ActivationReason Reason) {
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

std::unique_ptr<TNotifyArea> MakeNotifyArea() { return std::make_unique<TQtNotifyArea>(); }

}  // namespace platform::tray

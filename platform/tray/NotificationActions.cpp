#include "platform/tray/NotificationActions.h"

#include <QDBusConnection>
#include <QTimer>
#include <algorithm>

namespace platform::tray {

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

TNotificationActions::TNotificationActions(QObject* Parent) : QObject(Parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(QString(), kPath, kInterface, "ActionInvoked", this, SLOT(ActionInvoked(uint, QString)));
  bus.connect(QString(), kPath, kInterface, "NotificationClosed", this,
              SLOT(NotificationClosed(uint, uint)));
}

void TNotificationActions::Add(uint Id, std::function<void()> OnAction) {
  const auto early = std::find(FEarly.begin(), FEarly.end(), Id);
  if (early != FEarly.end()) {
    FEarly.erase(early);
    // Run from the event loop, as a signal would have been.
    QTimer::singleShot(0, this, std::move(OnAction));
    return;
  }
  FActions[Id] = std::move(OnAction);
}

void TNotificationActions::ActionInvoked(uint Id, const QString&) {
  const auto it = FActions.find(Id);
  if (it == FActions.end()) {
    FEarly.push_back(Id);
    if (FEarly.size() > 8) FEarly.pop_front();
    return;
  }
  // Chosen once: the notification is done with.
  const std::function<void()> action = std::move(it->second);
  FActions.erase(it);
  if (action) action();
}

void TNotificationActions::NotificationClosed(uint Id, uint) { FActions.erase(Id); }

}  // namespace platform::tray

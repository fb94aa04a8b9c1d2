#pragma once
// The actions of the desktop notifications this program shows: the
// notification service tells a chosen action by the ActionInvoked signal,
// sent to every client, with the notification's id; the ids this program
// got back for its own notifications are kept here with what to run.
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>

namespace platform::tray {

class TNotificationActions : public QObject {
  Q_OBJECT

 public:
  // Listens on the session bus from here on.
  explicit TNotificationActions(QObject* Parent = nullptr);
  // The notification Id runs OnAction when any of its actions is chosen.
  void Add(uint Id, std::function<void()> OnAction);

 private slots:
  void ActionInvoked(uint Id, const QString& Key);
  void NotificationClosed(uint Id, uint Reason);

 private:
  std::map<uint, std::function<void()>> FActions;
  // A choice can arrive before the answer that names the notification's id.
  std::deque<uint> FEarly;
};

}  // namespace platform::tray

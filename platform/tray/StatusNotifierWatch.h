#pragma once
// Whether a StatusNotifierItem host is there, learned from the session bus
// without ever waiting on it: the bus daemon announces who owns the watcher's
// name, and the watcher announces hosts that register or leave. Each
// announcement is followed by one question to the watcher (is a host
// registered?) whose answer arrives later through the event loop, so a
// watcher that hangs or lies cannot stall the program. Nothing is sent while
// nothing changes.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <functional>

namespace platform::tray {

class TStatusNotifierWatch : public QObject {
  Q_OBJECT

 public:
  // OnChange runs after Present() has changed, and when the last answer
  // awaited has come (Asking() turned false).
  TStatusNotifierWatch(QDBusConnection Bus, std::function<void()> OnChange);

  // A watcher owns its name and said, with a boolean, that a host is
  // registered with it; any other answer, or none, counts as no host.
  bool Present() const { return FPresent; }
  // Whether a question to the bus or the watcher still waits for its answer.
  bool Asking() const { return FQuestions > 0; }

 private Q_SLOTS:
  // The watcher's StatusNotifierHostRegistered or ...Unregistered.
  void HostsChanged(const QDBusMessage& Signal);

 private:
  void AskOwner();
  void OwnerIs(const QString& Owner);
  void AskWatcher();
  void Set(bool Present);

  QDBusConnection FBus;
  QDBusServiceWatcher FOwnerWatch;
  std::function<void()> FOnChange;
  QString FOwner;        // the watcher's unique name; empty while nobody owns it
  unsigned FEpoch = 0;   // counts owner changes and announcements: older answers are stale
  int FQuestions = 0;
  bool FPresent = false;
};

}  // namespace platform::tray

#include "platform/tray/StatusNotifierWatch.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <memory>

namespace platform::tray {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Sends Call and hands its reply to Answer once it arrives; an answer that
// never comes ends as an error after the bus's reply timeout.
template <class F>
void AskLater(QDBusConnection& Bus, const QDBusMessage& Call, QObject* Context, F Answer) {
  auto* pending = new QDBusPendingCallWatcher(Bus.asyncCall(Call), Context);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, Context,
                   [pending, Answer](QDBusPendingCallWatcher*) {
                     pending->deleteLater();
                     Answer(pending->reply());
                   });
}

// Only a boolean true says yes; "yes", 1 or an error do not.
bool SaysYes(const QDBusMessage& Reply) {
  if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().size() != 1) return false;
  const QVariant outer = Reply.arguments().first();
  if (outer.metaType() != QMetaType::fromType<QDBusVariant>()) return false;
  const QVariant value = outer.value<QDBusVariant>().variant();
  return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

}  // namespace

TStatusNotifierWatch::TStatusNotifierWatch(QDBusConnection Bus, std::function<void()> OnChange)
    : FBus(std::move(Bus)),
      FOwnerWatch(kWatcher, FBus, QDBusServiceWatcher::WatchForOwnerChange),
      FOnChange(std::move(OnChange)) {
  if (!FBus.isConnected()) return;
  QObject::connect(&FOwnerWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                   [this](const QString&, const QString&, const QString& owner) {
                     ++FEpoch;
                     OwnerIs(owner);
                   });
  // From any sender: naming the watcher's service here would make Qt look its
  // owner up with a blocking call. HostsChanged keeps only the owner's.
  for (const char* name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    FBus.connect(QString(), kWatcherPath, kWatcher, QString::fromLatin1(name), this,
                 SLOT(HostsChanged(QDBusMessage)));
  AskOwner();
}

void TStatusNotifierWatch::AskOwner() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
  call << kWatcher;
  const unsigned epoch = FEpoch;
  ++FQuestions;
  AskLater(FBus, call, this, [this, epoch](const QDBusMessage& reply) {
    --FQuestions;
    // An owner change announced meanwhile is newer than this answer.
    if (epoch != FEpoch) {
      Set(FPresent);
      return;
    }
    const bool owned = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    OwnerIs(owned ? reply.arguments().first().toString() : QString());
  });
}

void TStatusNotifierWatch::OwnerIs(const QString& Owner) {
  FOwner = Owner;
  if (FOwner.isEmpty())
    Set(false);
  else
    AskWatcher();
}

void TStatusNotifierWatch::HostsChanged(const QDBusMessage& Signal) {
  if (FOwner.isEmpty() || Signal.service() != FOwner) return;
  ++FEpoch;
  AskWatcher();
}

void TStatusNotifierWatch::AskWatcher() {
  // Asked by its unique name, so the answer is the current owner's.
  QDBusMessage get = QDBusMessage::createMethodCall(FOwner, kWatcherPath,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  const unsigned epoch = FEpoch;
  ++FQuestions;
  AskLater(FBus, get, this, [this, epoch](const QDBusMessage& reply) {
    --FQuestions;
    Set(epoch == FEpoch ? SaysYes(reply) : FPresent);
  });
}

void TStatusNotifierWatch::Set(bool Present) {
  const bool changed = Present != FPresent;
  FPresent = Present;
  if ((changed || !Asking()) && FOnChange) FOnChange();
}

}  // namespace platform::tray

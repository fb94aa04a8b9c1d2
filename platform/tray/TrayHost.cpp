#include "platform/tray/TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

namespace platform::tray {

namespace {

// Whether the watcher that owns its name now (Owner) has a host registered.
bool WatcherHasHost(QDBusConnection& Bus, const QString& Owner) {
  QDBusMessage get = QDBusMessage::createMethodCall(Owner, QStringLiteral("/StatusNotifierWatcher"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
  // A watcher that hangs must not hang the program's only thread for long.
  const QDBusMessage reply = Bus.call(get, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

// Qt takes the StatusNotifierItem way only when the watcher says a host is
// registered with it, so that is what counts here too. The bus daemon names
// the watcher's owner; the watcher itself is asked until it says yes, and
// then again only when another process takes the name over, so that a
// watcher that hangs later does not stall the program at every look.
bool StatusNotifierHostPresent() {
  static QString confirmedOwner;  // the last owner that said yes
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QDBusReply<QString> owner =
      bus.interface()->serviceOwner(QStringLiteral("org.kde.StatusNotifierWatcher"));
  if (!owner.isValid()) return false;  // nobody owns the name
  if (owner.value() == confirmedOwner) return true;
  if (!WatcherHasHost(bus, owner.value())) return false;
  confirmedOwner = owner.value();
  return true;
}

// The XEmbed tray of the default screen owns the selection _NET_SYSTEM_TRAY_Sn.
bool XEmbedTrayPresent() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return false;
  // The display name gives the default screen (":0.1" is screen 1).
  char* host = nullptr;
  int display = 0, screen = 0;
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
  std::free(host);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  std::free(atom);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  if (!owner) return false;
  const bool present = owner->owner != XCB_NONE;
  std::free(owner);
  return present;
}

}  // namespace

bool TrayHostPresent(TTrayProtocol Protocol) {
  switch (Protocol) {
    case TTrayProtocol::StatusNotifier: return StatusNotifierHostPresent();
    case TTrayProtocol::XEmbed: return XEmbedTrayPresent();
  }
  return false;
}

}  // namespace platform::tray

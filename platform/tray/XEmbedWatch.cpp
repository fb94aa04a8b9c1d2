#include "platform/tray/XEmbedWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace platform::tray {

namespace {

struct TFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree>;

xcb_connection_t* QtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The default screen is the one the display name gives (":0.1" is screen 1).
int DefaultScreen() {
  char* host = nullptr;
  int display = 0, screen = 0;
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
  std::free(host);
  return screen;
}

xcb_window_t RootOf(xcb_connection_t* Connection, int Screen) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(Connection));
  for (int i = 0; it.rem && i < Screen; ++i) xcb_screen_next(&it);
  return it.rem ? it.data->root : XCB_NONE;
}

}  // namespace

TXEmbedWatch::TXEmbedWatch(std::function<void()> OnChange) : FOnChange(std::move(OnChange)) {
  FConnection = QtConnection();
  if (!FConnection || !Watch()) {
    FConnection = nullptr;
    return;
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
}

TXEmbedWatch::~TXEmbedWatch() {
  if (FConnection && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Asks for the selection events first and the owner then, so that no change
// falls between the two.
bool TXEmbedWatch::Watch() {
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(FConnection, &xcb_xfixes_id);
  if (!xfixes || !xfixes->present) return false;
  // The extension answers a client only after it has said which version it speaks.
  TReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
      FConnection, xcb_xfixes_query_version(FConnection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
      nullptr));
  if (!version) return false;
  FNotifyEvent = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);

  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen());
  TReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      FConnection,
      xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  const xcb_window_t root = RootOf(FConnection, DefaultScreen());
  if (!atom || root == XCB_NONE) return false;
  FSelection = atom->atom;
  xcb_xfixes_select_selection_input(FConnection, root, FSelection,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  TReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      FConnection, xcb_get_selection_owner(FConnection, FSelection), nullptr));
  FPresent = owner && owner->owner != XCB_NONE;
  return true;
}

bool TXEmbedWatch::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) {
  if (EventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(Message);
  if ((event->response_type & 0x7f) != FNotifyEvent) return false;
  const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(Message);
  if (notify->selection != FSelection) return false;
  // A new owner, or the owner's window or connection gone.
  const bool present = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                       notify->owner != XCB_NONE;
  if (present != FPresent) {
    FPresent = present;
    if (FOnChange) FOnChange();
  }
  // Qt's own handling of selection events (its clipboard) sees it too.
  return false;
}

}  // namespace platform::tray

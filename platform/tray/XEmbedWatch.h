#pragma once
// Whether an XEmbed system tray is there: the tray of the default screen owns
// the selection _NET_SYSTEM_TRAY_Sn. Its owner is asked once; after that the
// X server reports every change of owner (XFixes selection events, which come
// with the program's other X events), so nothing is asked while nothing
// changes. Without an X11 connection (Wayland, offscreen) there is never one.
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace platform::tray {

class TXEmbedWatch : public QAbstractNativeEventFilter {
 public:
  // OnChange runs after Present() has changed.
  explicit TXEmbedWatch(std::function<void()> OnChange);
  ~TXEmbedWatch() override;
  TXEmbedWatch(const TXEmbedWatch&) = delete;
  TXEmbedWatch& operator=(const TXEmbedWatch&) = delete;

  bool Present() const { return FPresent; }
  bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;

 private:
  bool Watch();

  std::function<void()> FOnChange;
  xcb_connection_t* FConnection = nullptr;
  std::uint32_t FSelection = 0;    // the tray selection's atom
  std::uint8_t FNotifyEvent = 0;   // the number of XFixes' selection event
  bool FPresent = false;
};

}  // namespace platform::tray

#include "platform/tray/TrayHost.h"

#include "platform/tray/StatusNotifierWatch.h"
#include "platform/tray/XEmbedWatch.h"

namespace platform::tray {

namespace {

class TDesktopHosts : public TTrayHosts {
 public:
  TDesktopHosts()
      : FStatusNotifier(QDBusConnection::sessionBus(), [this] { Changed(); }),
        FXEmbed([this] { Changed(); }) {}

  bool Present(TTrayProtocol Protocol) const override {
    switch (Protocol) {
      case TTrayProtocol::StatusNotifier: return FStatusNotifier.Present();
      case TTrayProtocol::XEmbed: return FXEmbed.Present();
    }
    return false;
  }
  bool Deciding() const override { return FStatusNotifier.Asking(); }

 private:
  TStatusNotifierWatch FStatusNotifier;
  TXEmbedWatch FXEmbed;
};

}  // namespace

std::unique_ptr<TTrayHosts> WatchTrayHosts() { return std::make_unique<TDesktopHosts>(); }

}  // namespace platform::tray

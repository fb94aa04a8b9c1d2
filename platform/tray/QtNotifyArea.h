#pragma once
// The desktop's notification area through Qt's tray icon. Exposed here only
// for what its own tests and the program's forms may need to see.
#include <QEvent>
#include <QSystemTrayIcon>
#include <vector>

#include "platform/tray/NotifyArea.h"

namespace platform::tray {

// Turns Qt's activation reasons into the mouse messages a tray icon reports:
// a click as left press and release, a double click as double click and left
// release, the context request as right press and release, a middle click as
// middle press and release. Desktops that speak the StatusNotifierItem
// protocol report a double click as two clicks; a click that follows a click
// within the double-click interval is therefore taken as a double click.
class TActivationTranslator {
 public:
  explicit TActivationTranslator(int DoubleClickIntervalMs) : FInterval(DoubleClickIntervalMs) {}
  // NowMs: a monotonic clock in milliseconds.
  std::vector<unsigned> Translate(QSystemTrayIcon::ActivationReason Reason, qint64 NowMs);

 private:
  int FInterval;
  bool FClickPending = false;  // a lone click that a second one would make a double click
  qint64 FLastClick = 0;
};

// A message posted to a form's window; forms that care handle it in event().
class TPostedMessage : public QEvent {
 public:
  TPostedMessage(unsigned Msg, TWParam WParam, TLParam LParam)
      : QEvent(Type()), FMsg(Msg), FWParam(WParam), FLParam(LParam) {}
  static QEvent::Type Type();
  unsigned Msg() const { return FMsg; }
  TWParam WParam() const { return FWParam; }
  TLParam LParam() const { return FLParam; }

 private:
  unsigned FMsg;
  TWParam FWParam;
  TLParam FLParam;
};

}  // namespace platform::tray

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

#include "platform/tray/NotifyArea.h"
#include "platform/tray/QtNotifyArea.h"

using namespace platform::tray;
using Reason = QSystemTrayIcon::ActivationReason;
using Messages = std::vector<unsigned>;

namespace {

TEST(ActivationTranslator, MapsReasonsToMouseMessages) {
  struct Step {
    Reason reason;
    qint64 at;
    Messages expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"click", {{Reason::Trigger, 0, {513, 514}}}},
      {"double click", {{Reason::DoubleClick, 0, {515, 514}}}},
      {"context", {{Reason::Context, 0, {516, 517}}}},
      {"middle", {{Reason::MiddleClick, 0, {519, 520}}}},
      {"unknown", {{Reason::Unknown, 0, {}}}},
      // Desktops that report a double click as two clicks.
      {"two quick clicks",
       {{Reason::Trigger, 1000, {513, 514}}, {Reason::Trigger, 1400, {515, 514}}}},
      {"three quick clicks",
       {{Reason::Trigger, 0, {513, 514}},
        {Reason::Trigger, 100, {515, 514}},
        {Reason::Trigger, 200, {513, 514}}}},
      {"two slow clicks", {{Reason::Trigger, 0, {513, 514}}, {Reason::Trigger, 401, {513, 514}}}},
      // Where the desktop reports the double click itself, nothing changes.
      {"click then double click",
       {{Reason::Trigger, 0, {513, 514}},
        {Reason::DoubleClick, 100, {515, 514}},
        {Reason::Trigger, 200, {513, 514}}}},
      {"a right click between",
       {{Reason::Trigger, 0, {513, 514}},
        {Reason::Context, 100, {516, 517}},
        {Reason::Trigger, 200, {513, 514}}}},
  };
  for (const Case& c : cases) {
    TActivationTranslator translator(400);
    for (const Step& s : c.steps) EXPECT_EQ(translator.Translate(s.reason, s.at), s.expected) << c.name;
  }
}

// Requests follow the notification area's rules: one add per icon, modify
// and delete only of an icon that is there.
TEST(QtNotifyArea, RequestsNeedTheRightState) {
  auto area = MakeQtNotifyArea();
  std::vector<TLParam> seen;
  TNotifyIconData data;
  data.cbSize = NotifyIconDataSize;
  data.Wnd = area->AllocateHWnd([&](TMessage& m) { seen.push_back(m.LParam); });
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = 1147;
  data.hIcon = 1;
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  const QIcon icon(pixmap);
  using enum TNotifyIconMessage;
  EXPECT_FALSE(area->ShellNotifyIcon(NIM_MODIFY, data, icon));
  EXPECT_FALSE(area->ShellNotifyIcon(NIM_DELETE, data, icon));
  EXPECT_TRUE(area->ShellNotifyIcon(NIM_ADD, data, icon));
  EXPECT_FALSE(area->ShellNotifyIcon(NIM_ADD, data, icon));
  EXPECT_TRUE(area->ShellNotifyIcon(NIM_MODIFY, data, icon));
  EXPECT_TRUE(area->ShellNotifyIcon(NIM_DELETE, data, icon));
  EXPECT_FALSE(area->ShellNotifyIcon(NIM_DELETE, data, icon));
  TNotifyIconData stranger = data;
  stranger.Wnd = data.Wnd + 1;
  EXPECT_FALSE(area->ShellNotifyIcon(NIM_ADD, stranger, icon));
  EXPECT_EQ(area->DefWindowProc(data.Wnd, 5, 0, 0), 0);
  area->DeallocateHWnd(data.Wnd);
  EXPECT_TRUE(seen.empty());
}

TEST(QtNotifyArea, PostedMessageArrivesAfterTheCurrentEvent) {
  struct Window : QWidget {
    bool event(QEvent* e) override {
      if (e->type() == TPostedMessage::Type()) {
        auto* m = static_cast<TPostedMessage*>(e);
        got.push_back(m->Msg() + m->WParam() + m->LParam());
        return true;
      }
      return QWidget::event(e);
    }
    std::vector<std::uintptr_t> got;
  } window;
  auto area = MakeQtNotifyArea();
  area->PostMessage(&window, WM_USER, 0, 0);
  area->PostMessage(nullptr, WM_USER, 0, 0);  // nobody to post to
  EXPECT_TRUE(window.got.empty());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(window.got, std::vector<std::uintptr_t>{1024});
  area->SetForegroundWindow(&window);  // hidden: stays hidden
  EXPECT_FALSE(window.isVisible());
}

}  // namespace

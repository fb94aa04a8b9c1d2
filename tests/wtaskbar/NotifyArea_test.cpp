#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "platform/tray/NotifyArea.h"
#include "platform/tray/QtNotifyArea.h"
#include "platform/vcl/Menus.h"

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
  auto area = MakeNotifyArea();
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

// A desktop whose hosts come and go as the test says, each change announced.
class TDesktop : public TTrayHosts {
 public:
  bool Present(TTrayProtocol Protocol) const override { return FHosts.at(Protocol); }
  bool Deciding() const override { return FDeciding; }
  void Set(bool StatusNotifier, bool XEmbed, bool Deciding = false) {
    FHosts = {{TTrayProtocol::StatusNotifier, StatusNotifier}, {TTrayProtocol::XEmbed, XEmbed}};
    FDeciding = Deciding;
    Changed();
  }

 private:
  bool FDeciding = false;
  std::map<TTrayProtocol, bool> FHosts{{TTrayProtocol::StatusNotifier, false},
                                       {TTrayProtocol::XEmbed, false}};
};

// An area on a desktop the test drives.
struct TDesktopArea {
  TDesktopArea() : Desktop(new TDesktop), Area(std::unique_ptr<TTrayHosts>(Desktop)) {}
  TDesktop* Desktop;  // owned by Area
  TQtNotifyArea Area;
};

TNotifyIconData IconRecord(TWindowHandle Wnd) {
  TNotifyIconData data;
  data.cbSize = NotifyIconDataSize;
  data.Wnd = Wnd;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = 1147;
  data.hIcon = 1;
  return data;
}

QIcon RedIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  return QIcon(pixmap);
}

// Icons wait for a host; the first host that comes decides the way, and only
// a host of that kind counts from then on, as with Qt.
TEST(QtNotifyArea, IconsWaitForAHostAndKeepTheWayTheyFirstTook) {
  TDesktopArea desktop;
  TQtNotifyArea& area = desktop.Area;
  const TWindowHandle wnd = area.AllocateHWnd([](TMessage&) {});
  int changes = 0;
  area.SetOnAvailableChange(wnd, [&] { ++changes; });
  EXPECT_FALSE(area.Available());
  EXPECT_TRUE(area.ShellNotifyIcon(TNotifyIconMessage::NIM_ADD, IconRecord(wnd), RedIcon()));
  EXPECT_FALSE(area.Shown(wnd, 0));
  desktop.Desktop->Set(false, false);
  EXPECT_EQ(changes, 0);

  desktop.Desktop->Set(false, true);
  EXPECT_TRUE(area.Available());
  EXPECT_TRUE(area.Shown(wnd, 0));
  EXPECT_EQ(area.Protocol(), TTrayProtocol::XEmbed);
  EXPECT_EQ(changes, 1);
  desktop.Desktop->Set(false, true);
  EXPECT_EQ(changes, 1) << "no change, no call";

  // The XEmbed tray goes and a StatusNotifierItem host comes: Qt stays with XEmbed.
  desktop.Desktop->Set(true, false);
  EXPECT_FALSE(area.Available());
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(area.Shown(wnd, 0)) << "Qt docks the icon again when a tray comes";
  EXPECT_EQ(area.DesktopMenu(wnd, 0), nullptr) << "an XEmbed tray leaves the menu to the program";
}

// An XEmbed tray is known at once, the StatusNotifierItem host only when the
// bus has answered; Qt would take the host, so the icon waits for the answer.
TEST(QtNotifyArea, TheWayWaitsForTheAnswerAboutAStatusNotifierHost) {
  struct Case {
    const char* name;
    bool answer;  // whether a host is registered, as the bus says at last
    std::optional<TTrayProtocol> way;
  } cases[] = {{"a host", true, TTrayProtocol::StatusNotifier},
               {"no host", false, TTrayProtocol::XEmbed}};
  for (const Case& c : cases) {
    TDesktopArea desktop;
    TQtNotifyArea& area = desktop.Area;
    const TWindowHandle wnd = area.AllocateHWnd([](TMessage&) {});
    desktop.Desktop->Set(false, true, true);
    EXPECT_TRUE(area.Available()) << c.name << ": an XEmbed tray is there";
    ASSERT_TRUE(area.ShellNotifyIcon(TNotifyIconMessage::NIM_ADD, IconRecord(wnd), RedIcon()));
    EXPECT_FALSE(area.Shown(wnd, 0)) << c.name << ": shown before the bus answered";
    desktop.Desktop->Set(c.answer, true, false);
    EXPECT_TRUE(area.Shown(wnd, 0)) << c.name;
    EXPECT_EQ(area.Protocol(), c.way) << c.name;
  }
}

TEST(QtNotifyArea, StatusNotifierHostIsPreferredAndDrawsTheWindowMenu) {
  TDesktopArea desktop;
  desktop.Desktop->Set(true, true);
  TQtNotifyArea& area = desktop.Area;
  const TWindowHandle wnd = area.AllocateHWnd([](TMessage&) {});
  auto menu = std::make_unique<vcl::TPopupMenu>(nullptr);
  std::vector<std::string> clicked;
  for (const char* caption : {"Start Service", "Exit"})
    menu->Add(caption, [&clicked, caption](vcl::TComponent*) { clicked.push_back(caption); });
  area.SetMenu(wnd, menu.get());
  ASSERT_TRUE(area.ShellNotifyIcon(TNotifyIconMessage::NIM_ADD, IconRecord(wnd), RedIcon()));
  EXPECT_EQ(area.Protocol(), TTrayProtocol::StatusNotifier);
  QMenu* desktopMenu = area.DesktopMenu(wnd, 0);
  ASSERT_NE(desktopMenu, nullptr);
  // The same items: what the program hides is hidden there, a choice there clicks.
  ASSERT_EQ(desktopMenu->actions(), menu->Handle()->actions());
  menu->SetVisible(0, false);
  EXPECT_FALSE(desktopMenu->actions().at(0)->isVisible());
  desktopMenu->actions().at(1)->trigger();
  EXPECT_EQ(clicked, std::vector<std::string>{"Exit"});

  // Menus come and go: the desktop's menu is refilled, never left pointing at a dead one.
  area.SetMenu(wnd, nullptr);
  EXPECT_TRUE(desktopMenu->actions().isEmpty());
  area.SetMenu(wnd, menu.get());
  EXPECT_EQ(desktopMenu->actions().size(), 2);
  menu.reset();
  EXPECT_EQ(area.DesktopMenu(wnd, 0), desktopMenu);
  EXPECT_TRUE(desktopMenu->actions().isEmpty());
}

TEST(QtNotifyArea, AvailabilityHandlersGoWithTheirWindow) {
  TDesktopArea desktop;
  TQtNotifyArea& area = desktop.Area;
  std::vector<int> calls;
  const TWindowHandle first = area.AllocateHWnd([](TMessage&) {});
  const TWindowHandle second = area.AllocateHWnd([](TMessage&) {});
  const TWindowHandle third = area.AllocateHWnd([](TMessage&) {});
  // The first handler takes the third window away while the news goes round.
  area.SetOnAvailableChange(first, [&] { calls.push_back(1); area.DeallocateHWnd(third); });
  area.SetOnAvailableChange(second, [&] { calls.push_back(2); });
  area.SetOnAvailableChange(third, [&] { calls.push_back(3); });
  area.DeallocateHWnd(second);
  area.SetOnAvailableChange(9999, [&] { calls.push_back(9); });  // no such window
  desktop.Desktop->Set(true, false);
  EXPECT_EQ(calls, std::vector<int>{1});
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
  auto area = MakeNotifyArea();
  area->PostMessage(&window, WM_USER, 0, 0);
  area->PostMessage(nullptr, WM_USER, 0, 0);  // nobody to post to
  EXPECT_TRUE(window.got.empty());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(window.got, std::vector<std::uintptr_t>{1024});
  area->SetForegroundWindow(&window);  // hidden: stays hidden
  EXPECT_FALSE(window.isVisible());
}

}  // namespace

// Service control, panel visibility, the tray double click and the About box.
#include <algorithm>
#include <functional>

#include "PanelFixture.h"

namespace {

using platform::tray::WM_LBUTTONDBLCLK;

struct TServiceState {
  bool Running;
  const char* Tip;
  bool StartItem, StopItem;
  const char* ButtonCaption;
};

}  // namespace

class ServiceTest : public PanelTest {
 protected:
  void ExpectState(const TServiceState& s) {
    EXPECT_EQ(ServiceRunning, s.Running);
    EXPECT_EQ(Tip(), s.Tip);
    EXPECT_EQ(Form1->PopupMenu1->Visible(itemStartService), s.StartItem);
    EXPECT_EQ(Form1->PopupMenu1->Visible(itemStopService), s.StopItem);
    EXPECT_EQ(Form1->SpeedButton1.Caption(), s.ButtonCaption);
  }
  void DoubleClickTray() {
    Area.SendMouse(platform::tray::WM_LBUTTONDOWN);
    Area.SendMouse(platform::tray::WM_LBUTTONUP);
    Area.SendMouse(WM_LBUTTONDBLCLK);
    Area.SendMouse(platform::tray::WM_LBUTTONUP);
  }
  const TServiceState StoppedAtStart{false, "Vantrel NOT running", true, false, "Start Service"};
  const TServiceState StoppedAfterStop{false, "SSL STOPPED", true, false, "Start service"};
};

TEST_F(ServiceTest, StartAndStopWalkTheStateTable) {
  ExpectState(StoppedAtStart);
  Form1->ComboBox1.SetText("192.0.2.10");
  StartService();
  ExpectState({true, "SSL RUNNING @192.0.2.10", false, true, "Stop service"});
  ASSERT_EQ(Process.CommandLines.size(), 1u);
  // The launcher adds a blank and its empty Parameters.
  EXPECT_EQ(Process.CommandLines[0], "stunnel-3.8.exe -c -d 127.0.0.1:6667 -r 192.0.2.10:6657 ");
  EXPECT_EQ(Process.ShowWindow[0], platform::process::SW_HIDE);

  StopService();
  ExpectState(StoppedAfterStop);
  EXPECT_EQ(Process.Children[0]->Terminated, 1);
}

TEST_F(ServiceTest, TrayStartTakesTheFieldsAsTheyStandAndKeepsThePanel) {
  Form1->Show();
  Form1->ComboBox1.SetText("irc.example.net");
  Form1->Edit3.SetText("6697");
  Form1->Edit1.SetText("not applied:1*x");
  Form1->PopupMenu1->Click(itemStartService);
  ASSERT_EQ(Process.CommandLines.size(), 1u);
  EXPECT_EQ(Process.CommandLines[0], "stunnel-3.8.exe -c -d 127.0.0.1:6667 -r irc.example.net:6697 ");
  EXPECT_EQ(Tip(), "SSL RUNNING @irc.example.net");
  EXPECT_TRUE(Form1->Visible());
  Form1->PopupMenu1->Click(itemStopService);
  ExpectState(StoppedAfterStop);
}

// An empty host and a line past the launcher's 255 characters (whose cut
// would change the remote port) are refused; a line of exactly 255 starts.
TEST_F(ServiceTest, EmptyHostAndOverlongLine) {
  Form1->ComboBox1.SetText("");
  DispatchEvent(StartService);
  EXPECT_EQ(TestApp().Boxes.at(0).Text, "Server: the field is empty.");

  const std::string prefix = "stunnel-3.8.exe -c -d 127.0.0.1:6667 -r ";
  std::string host(255 - prefix.size() - 5, 'h');  // with ":6657", exactly 255
  Form1->ComboBox1.SetText(host + "h");
  DispatchEvent(StartService);
  EXPECT_EQ(TestApp().Boxes.at(1).Text,
            "Server: the field is too long: the tunnel's command line would have 256 characters, at "
            "most 255 fit.");
  EXPECT_TRUE(Process.CommandLines.empty());
  EXPECT_FALSE(ServiceRunning);

  Form1->ComboBox1.SetText(host);
  StartService();
  const std::string line = prefix + host + ":6657";
  ASSERT_EQ(line.size(), 255u);
  EXPECT_EQ(Form1->ExecFile1->CommandLine(), line);
  EXPECT_EQ(Process.CommandLines.back(), line);  // the launcher's blank is what the cut drops
  // The tray tip keeps its first 63 characters.
  EXPECT_EQ(Tip(), ("SSL RUNNING @" + host).substr(0, 63));
}

TEST_F(ServiceTest, HideAndShowMirrorTheMenu) {
  Form1->Show();
  Form1->SpeedButton5.Click();
  EXPECT_FALSE(Form1->Visible());
  EXPECT_EQ(VisibleItems(), (std::vector<std::string>{"Start Service", "-", "Show Panel", "-", "Exit"}));
  Form1->PopupMenu1->Click(itemShowPanel);
  EXPECT_TRUE(Form1->Visible());
  EXPECT_EQ(VisibleItems(), (std::vector<std::string>{"Start Service", "-", "Hide Panel", "-", "Exit"}));
  Form1->PopupMenu1->Click(itemHidePanel);
  EXPECT_FALSE(Form1->Visible());
  HidePanel();  // again: the same settings
  EXPECT_FALSE(Form1->Visible());
  EXPECT_EQ(VisibleItems(), (std::vector<std::string>{"Start Service", "-", "Show Panel", "-", "Exit"}));
}

TEST_F(ServiceTest, CloseRequestFromTheWindowManagerHidesThePanel) {
  Form1->Show();
  Form1->Handle()->close();
  EXPECT_FALSE(Form1->Visible());
  EXPECT_TRUE(Form1->PopupMenu1->Visible(itemShowPanel));
  EXPECT_FALSE(TestApp().Terminated());
}

// The tray menu follows the tunnel's state and the panel's visibility along
// every path that changes one of them, whatever was clicked before.
TEST_F(ServiceTest, TrayMenuFollowsTheRealStateOnEveryPath) {
  using TItems = std::vector<std::string>;
  const TItems stoppedShown{"Start Service", "-", "Hide Panel", "-", "Exit"};
  const TItems stoppedHidden{"Start Service", "-", "Show Panel", "-", "Exit"};
  const TItems runningShown{"Stop Service", "-", "Hide Panel", "-", "Exit"};
  const TItems runningHidden{"Stop Service", "-", "Show Panel", "-", "Exit"};
  struct TStep {
    const char* Path;
    std::function<void()> Act;
    const TItems& Items;
  };
  auto menu = [](int Item) { return [Item] { Form1->PopupMenu1->Click(Item); }; };
  const TStep steps[] = {
      {"the panel's Start button", [] { Form1->SpeedButton1.Click(); }, runningHidden},
      {"a double click showing the panel while it runs", [this] { DoubleClickTray(); }, runningShown},
      {"a double click hiding it while it runs", [this] { DoubleClickTray(); }, runningHidden},
      {"the tray's Show Panel", menu(itemShowPanel), runningShown},
      {"the panel's Stop button", [] { Form1->SpeedButton1.Click(); }, stoppedShown},
      {"a double click hiding the panel while stopped", [this] { DoubleClickTray(); }, stoppedHidden},
      {"the tray's Start Service while hidden", menu(itemStartService), runningHidden},
      {"a tunnel that ends by itself", [this] { Process.Children.back()->End(); }, stoppedHidden},
      {"a double click showing the panel while stopped", [this] { DoubleClickTray(); }, stoppedShown},
      {"the tray's Start Service while shown", menu(itemStartService), runningShown},
      {"the tray's Stop Service", menu(itemStopService), stoppedShown},
      {"the panel's Hide button", [] { Form1->SpeedButton5.Click(); }, stoppedHidden},
      {"a refused start from the tray",
       [this] { Process.RefuseWith = 2; Form1->PopupMenu1->Click(itemStartService); }, stoppedHidden},
      {"a refused start from the panel's button", [] { ShowPanel(); Form1->SpeedButton1.Click(); },
       stoppedHidden},
      {"a double click after the refusal", [this] { DoubleClickTray(); }, stoppedShown},
      {"the autostart", [this] { Process.RefuseWith = 0; ScheduleTimerAction(2); Form1->Timer1Timer(nullptr); },
       runningHidden},
      {"the tray's Hide Panel while it runs", [] { ShowPanel(); Form1->PopupMenu1->Click(itemHidePanel); },
       runningHidden},
  };
  Form1->Show();
  Form1->ComboBox1.SetText(kTestHost);
  for (const TStep& step : steps) {
    step.Act();
    EXPECT_EQ(VisibleItems(), step.Items) << step.Path;
  }
  EXPECT_EQ(TestApp().Boxes.size(), 2u);  // the two refused starts
}

TEST_F(ServiceTest, AboutShowsOneBoxWithTheVersionAndOkHidesIt) {
  Form1->SpeedButton3.Click();
  EXPECT_TRUE(AboutBox->Visible());
  EXPECT_EQ(AboutBox->Version.Caption(), "Version 0.2a");
  Form1->SpeedButton3.Click();
  EXPECT_TRUE(AboutBox->Visible());
  int boxes = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "About") ++boxes;
  EXPECT_EQ(boxes, 1);
  AboutBox->OKButton.Click();
  EXPECT_FALSE(AboutBox->Visible());
  Form1->SpeedButton3.Click();
  EXPECT_TRUE(AboutBox->Visible());
  EXPECT_TRUE(Form1->PopupMenu1->Handle()->isEnabled());  // not modal
  EXPECT_FALSE(AboutBox->Handle()->isModal());
}

TEST_F(ServiceTest, FailedLaunchIsReportedAndStaysStopped) {
  Process.RefuseWith = 2;  // ENOENT
  Form1->ComboBox1.SetText(kTestHost);
  Form1->Show();
  Form1->SpeedButton1.Click();
  ASSERT_EQ(TestApp().Boxes.size(), 1u);
  EXPECT_EQ(TestApp().Boxes[0].Title, "Vantrelix");
  EXPECT_EQ(TestApp().Boxes[0].Text, "Cannot start stunnel-3.8.exe: No such file or directory.");
  ExpectState(StoppedAfterStop);
  // The program goes on: the next start works.
  Process.RefuseWith = 0;
  Form1->SpeedButton1.Click();
  EXPECT_TRUE(ServiceRunning);
  EXPECT_EQ(TestApp().Boxes.size(), 1u);
}

TEST_F(ServiceTest, TunnelThatEndsByItselfReturnsToStopped) {
  Form1->ComboBox1.SetText(kTestHost);
  Form1->SpeedButton1.Click();
  ASSERT_TRUE(ServiceRunning);
  Process.Children.back()->End();
  ExpectState(StoppedAfterStop);
  // The start button now starts again rather than stopping.
  Form1->SpeedButton1.Click();
  EXPECT_TRUE(ServiceRunning);
  EXPECT_EQ(Process.CommandLines.size(), 2u);
}

TEST_F(ServiceTest, ExitTerminatesTheTunnelAndEndsTheLoop) {
  StartForTestHost();
  Form1->SpeedButton2.Click();
  EXPECT_EQ(Process.Children[0]->Terminated, 1);
  EXPECT_TRUE(TestApp().Terminated());
}

TEST_F(ServiceTest, TrayExitWithoutTunnelShowsNothing) {
  Form1->PopupMenu1->Click(itemExit);
  EXPECT_TRUE(TestApp().Terminated());
  EXPECT_TRUE(TestApp().Boxes.empty());
}

// A peer repeating a Start that fails (the exported tray menu's item, over
// D-Bus): the Starts that come while the box is open, served by the box's
// own event loop, start nothing and show no box of their own, so the boxes
// never nest and the stack does not grow with the peer's requests.
TEST_F(ServiceTest, FailingStartsInARowShowOneBoxAtATime) {
  Process.RefuseWith = 2;
  Form1->ComboBox1.SetText(kTestHost);
  constexpr int kStarts = 300;
  int pending = kStarts, depth = 0, deepest = 0;
  TestApp().WhileBoxOpen = [&] {
    deepest = std::max(deepest, ++depth);
    ProcessEventsUntil([&] { return pending == 0; });
    --depth;
  };
  for (int i = 0; i < kStarts; ++i)
    QMetaObject::invokeMethod(
        &TestApp(),
        [&] {
          --pending;
          Form1->PopupMenu1->Click(itemStartService);
        },
        Qt::QueuedConnection);
  const bool served = ProcessEventsUntil([&] { return pending == 0; });
  TestApp().WhileBoxOpen = nullptr;
  ASSERT_TRUE(served);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(TestApp().Boxes.size(), 1u);
  EXPECT_EQ(Process.CommandLines.size(), 1u);
  EXPECT_FALSE(TestApp().ErrorBoxBusy());
  // With the box closed, Start works again.
  Process.RefuseWith = 0;
  Form1->PopupMenu1->Click(itemStartService);
  EXPECT_TRUE(ServiceRunning);
}

// Server entries, the one-shot timer, the start button and the autostart.
#include <QComboBox>

#include "QtControls.h"
#include "PanelFixture.h"
#include "app/ServerEntry.h"

namespace {

constexpr const char* kUnchanged = nullptr;

struct TApplyCase {
  const char* Text;
  const char* TextAfter;  // kUnchanged: the text stays
  const char* Port;       // Edit3 after; kUnchanged: "6657" stays
  const char* Description;  // Edit1 after; kUnchanged: "Server Description" stays
  const char* Host;       // SelectedHost after, with action 1 scheduled; kUnchanged: none
};

const TApplyCase kApplyCases[] = {
    {"host:6667*desc", "host", "6667", "desc", "host"},
    {"host:6667", "host", "6667", "Unknown", "host"},
    {"host:6667*", "host", "6667", "", "host"},
    {"host:*desc", "host", "", "desc", "host"},
    {"host:6", "host", "6", kUnchanged, "host"},
    {"host:", "host", kUnchanged, kUnchanged, "host"},
    {"host", kUnchanged, kUnchanged, kUnchanged, kUnchanged},
    {":6667*x", kUnchanged, kUnchanged, kUnchanged, kUnchanged},
    {"a:b*", "a", "b", "", "a"},
    {"h:1:2*d", "h", "1:2", "d", "h"},
    {"host:66*a*b", "host", "66", "a*b", "host"},
    {"a*b:c*d", "a*b", "c", "d", "a*b"},
    {"", kUnchanged, kUnchanged, kUnchanged, kUnchanged},
    {"host:*", "host", "*", kUnchanged, "host"},  // saved with empty port and description
};

}  // namespace

class ApplyTest : public PanelTest, public ::testing::WithParamInterface<TApplyCase> {};

TEST_P(ApplyTest, SplitsTheComboTextIntoTheFields) {
  const TApplyCase& c = GetParam();
  SelectedHost = "before";
  Form1->ComboBox1.SetText(c.Text);
  ApplyServerEntry();
  EXPECT_EQ(Form1->ComboBox1.Text(), c.TextAfter ? c.TextAfter : c.Text);
  EXPECT_EQ(Form1->Edit3.Text(), c.Port ? c.Port : "6657");
  EXPECT_EQ(Form1->Edit1.Text(), c.Description ? c.Description : "Server Description");
  EXPECT_EQ(SelectedHost, c.Host ? c.Host : "before");
  EXPECT_EQ(Form1->Timer1->Enabled(), c.Host != nullptr);
  EXPECT_EQ(TimerAction, c.Host ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, ApplyTest, ::testing::ValuesIn(kApplyCases),
                         [](const ::testing::TestParamInfo<TApplyCase>& Info) {
                           return "Row" + std::to_string(Info.index);
                         });

TEST(ServerEntry, RestOfOneCharacterIsThePortEvenAStar) {
  const TServerEntry e = ReadServerEntry("h:*");
  EXPECT_TRUE(e.HasHost);
  EXPECT_EQ(e.Port, "*");
  EXPECT_FALSE(e.Description.has_value());
  EXPECT_FALSE(ReadServerEntry("h:").Port.has_value());
}

// ---- the one-shot timer

TEST_F(PanelTest, SchedulingAgainOnlyChangesTheAction) {
  ScheduleTimerAction(1);
  const int pending = Form1->Timer1->TimerId();
  ASSERT_TRUE(Form1->Timer1->Enabled());
  ScheduleTimerAction(2);
  EXPECT_EQ(Form1->Timer1->TimerId(), pending);  // not moved, not doubled
  EXPECT_EQ(TimerAction, 2);
}

TEST_F(PanelTest, TickTurnsTheTimerOffAndKeepsTheAction) {
  TimerAction = 1;
  SelectedHost = "short.host";  // 10 characters: not set again
  Form1->ComboBox1.SetText("typed");
  Form1->Timer1->SetEnabled(true);
  Form1->Timer1Timer(Form1->Timer1);
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->ComboBox1.Text(), "typed");
  EXPECT_EQ(TimerAction, 1);

  SelectedHost = "irc.long.host";  // 13 characters
  Form1->Timer1Timer(Form1->Timer1);
  EXPECT_EQ(Form1->ComboBox1.Text(), "irc.long.host");
  EXPECT_EQ(TimerAction, 1);
}

TEST_F(PanelTest, PickedLongHostIsSetAgainOneTickLater) {
  Form1->ComboBox1.AddItem("irc.example.net:7000*Example");
  Form1->ComboBox1.AddItem("irc.ex.net:7001*Short");
  EXPECT_EQ(Form1->ComboBox1.Text(), "Pick Another Server");  // adding keeps the text
  Form1->Show();
  emit Combo(Form1->ComboBox1)->activated(0);
  EXPECT_EQ(Form1->ComboBox1.Text(), "irc.example.net");
  EXPECT_EQ(Form1->Edit3.Text(), "7000");
  EXPECT_EQ(Form1->Edit1.Text(), "Example");
  // The user's edit before the tick is replaced by the host once more.
  Combo(Form1->ComboBox1)->setEditText("irc.example.netX");
  ASSERT_TRUE(ProcessEventsUntil([] { return !Form1->Timer1->Enabled(); }));
  EXPECT_EQ(Form1->ComboBox1.Text(), "irc.example.net");

  emit Combo(Form1->ComboBox1)->activated(1);  // 10 characters: set only once
  EXPECT_EQ(Form1->ComboBox1.Text(), "irc.ex.net");
  Combo(Form1->ComboBox1)->setEditText("edited");
  ASSERT_TRUE(ProcessEventsUntil([] { return !Form1->Timer1->Enabled(); }));
  EXPECT_EQ(Form1->ComboBox1.Text(), "edited");
}

TEST_F(PanelTest, FocusInAndOutOfTheComboApplyTheEntry) {
  Form1->Show();
  QApplication::setActiveWindow(Form1->Handle());
  ASSERT_TRUE(ProcessEventsUntil([] { return QApplication::activeWindow() == Form1->Handle(); }));
  Combo(Form1->ComboBox1)->setEditText("a.host:1234*one");
  Form1->ComboBox1.Widget()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(Form1->ComboBox1.Text(), "a.host");
  EXPECT_EQ(Form1->Edit3.Text(), "1234");
  Combo(Form1->ComboBox1)->setEditText("b.host:99*two");
  Form1->Edit1.Widget()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(Form1->ComboBox1.Text(), "b.host");
  EXPECT_EQ(Form1->Edit3.Text(), "99");
  EXPECT_EQ(Form1->Edit1.Text(), "two");
}

// ---- the start button

TEST_F(PanelTest, StartButtonHidesAppliesAndStarts) {
  Form1->Show();
  Form1->ComboBox1.SetText("irc.example.org:6697*Home");
  Form1->SpeedButton1.Click();
  EXPECT_FALSE(Form1->Visible());
  EXPECT_TRUE(Form1->PopupMenu1->Visible(itemShowPanel));
  ASSERT_EQ(Process.CommandLines.size(), 1u);
  EXPECT_EQ(Process.CommandLines[0], "stunnel-3.8.exe -c -d 127.0.0.1:6667 -r irc.example.org:6697 ");
  EXPECT_EQ(Tip(), "SSL RUNNING @irc.example.org");

  ShowPanel();
  Form1->SpeedButton1.Click();  // stops; the panel stays shown
  EXPECT_FALSE(ServiceRunning);
  EXPECT_TRUE(Form1->Visible());
  EXPECT_EQ(Process.Children[0]->Terminated, 1);
}

// The placeholder is no server (and its blanks would reach the tunnel as
// arguments of their own): the start is refused with what to do, and the
// panel comes back to do it.
TEST_F(PanelTest, StartButtonWithTheDesignTextsIsRefused) {
  Form1->Show();
  Form1->SpeedButton1.Click();
  EXPECT_TRUE(Process.CommandLines.empty());
  EXPECT_EQ(TestApp().Boxes.at(0).Text, "Type the IRC server's address first.");
  EXPECT_EQ(Tip(), "Vantrel NOT running");
  EXPECT_FALSE(ServiceRunning);
  EXPECT_TRUE(Form1->Visible());
}

// ---- autostart

TEST_F(PanelTest, AutostartRunsOneTickAfterTheFirstActivationOnly) {
  Form1->CheckBox1.SetChecked(true);
  Form1->ComboBox1.SetText("irc.autostart.net:7070*Auto");
  Form1->Show();
  Form1->FormActivate(Form1);
  EXPECT_FALSE(FirstActivation);
  EXPECT_EQ(TimerAction, 2);
  EXPECT_TRUE(Process.CommandLines.empty());  // nothing before the tick

  Form1->Timer1Timer(Form1->Timer1);
  EXPECT_TRUE(ServiceRunning);
  EXPECT_FALSE(Form1->Visible());
  EXPECT_EQ(Process.CommandLines.at(0), "stunnel-3.8.exe -c -d 127.0.0.1:6667 -r irc.autostart.net:7070 ");
  // The apply scheduled action 1, and the long host was set again in the same tick.
  EXPECT_EQ(TimerAction, 1);
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->ComboBox1.Text(), "irc.autostart.net");

  ShowPanel();
  Form1->FormActivate(Form1);  // never again
  EXPECT_EQ(TimerAction, 1);
}

TEST_F(PanelTest, AutostartWithABareHostSchedulesNoSecondAction) {
  Form1->CheckBox1.SetChecked(true);
  Form1->ComboBox1.SetText("bare.host");
  Form1->Show();
  Form1->FormActivate(Form1);
  Form1->Timer1Timer(Form1->Timer1);
  EXPECT_TRUE(ServiceRunning);
  EXPECT_EQ(TimerAction, 2);
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_EQ(Process.CommandLines.at(0), "stunnel-3.8.exe -c -d 127.0.0.1:6667 -r bare.host:6657 ");
}

TEST_F(PanelTest, ShowingThePanelActivatesItAndUncheckedAutostartDoesNothing) {
  Form1->Show();
  ASSERT_TRUE(ProcessEventsUntil([] { return !FirstActivation; }));
  EXPECT_EQ(TimerAction, 0);
  EXPECT_FALSE(Form1->Timer1->Enabled());
}

TEST_F(PanelTest, RealTickStartsTheAutostart) {
  Form1->CheckBox1.SetChecked(true);
  Form1->ComboBox1.SetText(kTestHost);
  Form1->Show();
  ASSERT_TRUE(ProcessEventsUntil([] { return ServiceRunning; }));
  EXPECT_FALSE(Form1->Visible());
  EXPECT_EQ(Process.CommandLines.size(), 1u);
}

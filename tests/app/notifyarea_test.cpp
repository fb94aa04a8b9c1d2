// The panel without a notification area: it stays shown and says why, the
// autostart still starts the tunnel, and a hide asked for meanwhile is done
// when the area comes; losing the area brings a hidden panel back.
#include "PanelFixture.h"

namespace {

struct TPanelLook {
  bool Visible;
  bool Note;
  int Height;
  std::vector<std::string> Items;  // visible tray menu items
};

}  // namespace

class NotifyAreaTest : public PanelTest {
 protected:
  void ExpectLook(const TPanelLook& Look, const char* When) {
    EXPECT_EQ(Form1->Visible(), Look.Visible) << When;
    EXPECT_EQ(Form1->NoTrayNote.Widget()->isVisibleTo(Form1->Handle()), Look.Note) << When;
    EXPECT_EQ(Form1->Handle()->height(), Look.Height) << When;
    EXPECT_EQ(VisibleItems(), Look.Items) << When;
  }
  // The form made again while the desktop has no notification area.
  void RecreateWithoutArea() {
    delete AboutBox;
    delete Form1;
    Area.SetAvailable(false);
    Form1 = new TForm1(&TestApp(), &Area, &Process);
    AboutBox = new TAboutBox(&TestApp());
  }

  const std::vector<std::string> ShownItems{"Start Service", "-", "Hide Panel", "-", "Exit"};
  const std::vector<std::string> HiddenItems{"Start Service", "-", "Show Panel", "-", "Exit"};
  const std::vector<std::string> RunningShownItems{"Stop Service", "-", "Hide Panel", "-", "Exit"};
};

TEST_F(NotifyAreaTest, NoteOnlyWhileThereIsNoArea) {
  EXPECT_EQ(Form1->NoTrayNote.Caption(), "No notification area (tray): the panel stays open.");
  Form1->Show();
  ExpectLook({true, false, 108, ShownItems}, "with an area");
  Area.SetAvailable(false);
  ExpectLook({true, true, 124, ShownItems}, "area gone");
  Area.SetAvailable(true);
  ExpectLook({true, false, 108, ShownItems}, "area back");
  RecreateWithoutArea();
  Form1->Show();
  ExpectLook({true, true, 124, ShownItems}, "created without an area");
}

TEST_F(NotifyAreaTest, HideWaitsForTheArea) {
  Form1->Show();
  Area.SetAvailable(false);
  // The Hide button, the tray item and a close request all end in HidePanel.
  Form1->SpeedButton5.Click();
  Form1->PopupMenu1->Click(itemHidePanel);
  Form1->Close();
  ExpectLook({true, true, 124, ShownItems}, "hide without an area");
  Area.SetAvailable(true);
  ExpectLook({false, false, 108, HiddenItems}, "area came");
  Area.SetAvailable(false);
  Area.SetAvailable(true);
  EXPECT_TRUE(Form1->Visible()) << "a hide is done once, not at every coming of the area";
}

TEST_F(NotifyAreaTest, ShowingThePanelDropsAHeldBackHide) {
  Form1->Show();
  Area.SetAvailable(false);
  HidePanel();
  ShowPanel();
  Area.SetAvailable(true);
  ExpectLook({true, false, 108, ShownItems}, "shown after the held-back hide");
}

TEST_F(NotifyAreaTest, AutostartWithoutAreaStartsTheTunnelAndKeepsThePanel) {
  RecreateWithoutArea();
  Form1->ComboBox1.SetText("irc.example.net");
  Form1->CheckBox1.SetChecked(true);
  Form1->Show();
  Form1->FormActivate(Form1);
  ASSERT_TRUE(ProcessEventsUntil([] { return ServiceRunning; }));
  ASSERT_EQ(Process.CommandLines.size(), 1u);
  EXPECT_EQ(Tip(), "SSL RUNNING @irc.example.net");
  ExpectLook({true, true, 124, RunningShownItems}, "autostart without an area");
  Area.SetAvailable(true);
  ExpectLook({false, false, 108, {"Stop Service", "-", "Show Panel", "-", "Exit"}}, "area came");
  EXPECT_EQ(Process.CommandLines.size(), 1u);
}

TEST_F(NotifyAreaTest, LosingTheAreaBringsAHiddenPanelBack) {
  Form1->Show();
  HidePanel();
  ASSERT_FALSE(Form1->Visible());
  Area.SetAvailable(false);
  ExpectLook({true, true, 124, ShownItems}, "area gone while hidden");
}

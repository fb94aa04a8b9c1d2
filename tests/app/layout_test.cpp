// The panel and the About box as they are built: every control at its place
// with its caption, state, font and hint; the tray menu; the window captions.
#include <QCheckBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <set>

#include "QtControls.h"
#include "PanelFixture.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/text/Win1250.h"

namespace {

struct TPlace {
  const char* Name;
  const vcl::TControl* Control;
  const vcl::TControl* Parent;  // null: the form itself
  QRect Bounds;
};

}  // namespace

TEST_F(PanelTest, EveryControlSitsAtItsPlaceInItsContainer) {
  TForm1& f = *Form1;
  const TPlace places[] = {
      {"GroupBox1", &f.GroupBox1, nullptr, {190, 0, 153, 59}},
      {"StaticText2", &f.StaticText2, &f.GroupBox1, {7, 16, 74, 17}},
      {"Edit2", &f.Edit2, &f.GroupBox1, {83, 15, 63, 18}},
      {"StaticText3", &f.StaticText3, &f.GroupBox1, {7, 35, 74, 17}},
      {"Edit4", &f.Edit4, &f.GroupBox1, {83, 34, 63, 18}},
      {"GroupBox2", &f.GroupBox2, nullptr, {4, 0, 181, 87}},
      {"ComboBox1", &f.ComboBox1, &f.GroupBox2, {7, 12, 167, 21}},
      {"StaticText4", &f.StaticText4, &f.GroupBox2, {7, 38, 36, 17}},
      {"Edit3", &f.Edit3, &f.GroupBox2, {47, 37, 42, 18}},
      {"SpeedButton6", &f.SpeedButton6, &f.GroupBox2, {94, 38, 38, 17}},
      {"SpeedButton7", &f.SpeedButton7, &f.GroupBox2, {136, 38, 38, 17}},
      {"Edit1", &f.Edit1, &f.GroupBox2, {7, 60, 166, 19}},
      {"Panel1", &f.Panel1, nullptr, {190, 64, 153, 41}},
      {"SpeedButton5", &f.SpeedButton5, &f.Panel1, {3, 3, 28, 17}},
      {"SpeedButton3", &f.SpeedButton3, &f.Panel1, {34, 3, 34, 17}},
      {"SpeedButton1", &f.SpeedButton1, &f.Panel1, {70, 3, 80, 35}},
      {"SpeedButton2", &f.SpeedButton2, &f.Panel1, {3, 21, 28, 17}},
      {"SpeedButton4", &f.SpeedButton4, &f.Panel1, {34, 21, 34, 17}},
      {"CheckBox2", &f.CheckBox2, nullptr, {90, 90, 92, 17}},
      {"CheckBox1", &f.CheckBox1, nullptr, {4, 90, 63, 17}},
  };
  for (const TPlace& p : places) {
    SCOPED_TRACE(p.Name);
    EXPECT_EQ(p.Control->BoundsRect(), p.Bounds);
    EXPECT_EQ(p.Control->Widget()->parentWidget(), p.Parent ? p.Parent->Widget() : f.Handle());
  }
}

TEST_F(PanelTest, FormIsAFixedToolWindowWithoutCaptionButtons) {
  QWidget* w = Form1->Handle();
  EXPECT_EQ(w->size(), QSize(346, 108));
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  const Qt::WindowFlags flags = w->windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(w->font().pixelSize(), 11);
  // Before the creation handler runs, the design caption stands.
  EXPECT_EQ(Form1->Caption(), "Eszem a l\xE1ma szivecsk\xE9" "det ;)");
}

TEST_F(PanelTest, CaptionsTextsAndStatesAtStart) {
  TForm1& f = *Form1;
  EXPECT_EQ(f.GroupBox1.Caption(), "Local Info");
  EXPECT_EQ(f.GroupBox2.Caption(), "Server");
  EXPECT_EQ(f.StaticText2.Caption(), "Local Server");
  EXPECT_EQ(f.StaticText3.Caption(), "Local Port");
  EXPECT_EQ(f.StaticText4.Caption(), "Port");
  EXPECT_EQ(f.Edit2.Text(), "127.0.0.1");
  EXPECT_TRUE(f.Edit2.ReadOnly());
  EXPECT_EQ(f.Edit4.Text(), "6667");
  EXPECT_FALSE(f.Edit4.ReadOnly());
  EXPECT_EQ(f.ComboBox1.Text(), "Pick Another Server");
  EXPECT_EQ(f.ComboBox1.ItemCount(), 0);
  EXPECT_TRUE(Combo(f.ComboBox1)->isEditable());
  EXPECT_EQ(f.Edit3.Text(), "6657");
  EXPECT_EQ(f.Edit1.Text(), "Server Description");
  EXPECT_EQ(f.CheckBox1.Caption(), "Autostart");
  EXPECT_EQ(f.CheckBox2.Caption(), "System service");
  EXPECT_FALSE(f.CheckBox1.Checked());
  EXPECT_FALSE(f.CheckBox2.Checked());
  EXPECT_TRUE(f.CheckBox1.Enabled());
  EXPECT_FALSE(f.CheckBox2.Enabled());

  struct TButtonState {
    const vcl::TSpeedButton* Button;
    const char* Caption;
    bool Enabled;
  };
  const TButtonState buttons[] = {
      {&f.SpeedButton6, "DEL", false}, {&f.SpeedButton7, "Save", true},
      {&f.SpeedButton5, "Hide", true}, {&f.SpeedButton3, "About", true},
      {&f.SpeedButton1, "Start Service", true}, {&f.SpeedButton2, "Exit", true},
      {&f.SpeedButton4, "HELP", false},
  };
  for (const TButtonState& b : buttons) {
    SCOPED_TRACE(b.Caption);
    EXPECT_EQ(b.Button->Caption(), b.Caption);
    EXPECT_EQ(b.Button->Enabled(), b.Enabled);
    EXPECT_EQ(b.Button->Widget()->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_TRUE(Button(f.SpeedButton1)->font().bold());
  EXPECT_EQ(Button(f.SpeedButton1)->font().pixelSize(), 11);
  for (const vcl::TSpeedButton* flat : {&f.SpeedButton6, &f.SpeedButton7}) {
    EXPECT_TRUE(Button(*flat)->font().bold());
    EXPECT_EQ(Button(*flat)->font().pixelSize(), 8);
  }
}

TEST_F(PanelTest, HintsAreStoredAndNothingShowsThem) {
  TForm1& f = *Form1;
  EXPECT_EQ(f.Edit2.Hint(), "Ezt add meg a mircben a szervernek!");
  EXPECT_EQ(f.Edit4.Hint(), "Ezt \xE1llitsd be a mircben a szervern\xE9l PORT-nak!");
  EXPECT_EQ(f.ComboBox1.Hint(),
            "Itt tudsz magadnak m\xE1sik szervert v\xE1lasztani a lementettek k\xF6z\xFCl");
  EXPECT_EQ(f.Edit3.Hint(), "Ez a szerver portja. NE NYULJ HOZZ\xC1!!!");
  EXPECT_EQ(f.SpeedButton7.Hint(), "Ezzel tudod elmenteni az adott szervert \xE9s a be\xE1ll\xED" "t\xE1sait");
  EXPECT_EQ(f.SpeedButton1.Hint(),
            "Miel\xF5tt megnyomn\xE1" "d a mircben a CONNECT-et, itt nyomd meg ezt a gombot egyszer, "
            "majd az ablak elt\xFBnik \xE9s mircelhetsz.");
  // The Hungarian letters reach Qt as their proper characters.
  EXPECT_EQ(platform::FromWin1250(f.SpeedButton1.Hint()).mid(4, 1), QString::fromUtf8("ő"));
  for (QWidget* w : f.Handle()->findChildren<QWidget*>()) EXPECT_TRUE(w->toolTip().isEmpty());
}

TEST_F(PanelTest, TabOrderFollowsTheContainers) {
  TForm1& f = *Form1;
  f.Show();
  QApplication::setActiveWindow(f.Handle());
  f.Edit4.Widget()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(ProcessEventsUntil([&] { return LineEdit(f.Edit4)->hasFocus(); }));
  // CheckBox2 is disabled, so the chain passes it by.
  const QWidget* expected[] = {f.Edit2.Widget(), f.Edit3.Widget(), f.ComboBox1.Widget(),
                               f.Edit1.Widget(), f.CheckBox1.Widget(), f.Edit4.Widget()};
  for (const QWidget* next : expected) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focus, &tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now == next || now->focusProxy() == next || now->parentWidget() == next)
        << now->metaObject()->className();
  }
}

TEST_F(PanelTest, TrayMenuHoldsSevenItemsInTheirFixedOrder) {
  vcl::TPopupMenu& menu = *Form1->PopupMenu1;
  // The seven, then the trust item, hidden until a certificate is not trusted.
  ASSERT_EQ(menu.Count(), 8);
  struct TItem {
    const char* Caption;
    const char* Hint;
    bool Visible;
  };
  const TItem items[] = {
      {"Start Service", "Start SSL Service", true},
      {"Stop Service", "Stop The Service and Drop Connections", false},
      {nullptr, "", true},
      {"Show Panel", "Show Controll Panel", false},
      {"Hide Panel", "Hide the control panel", true},
      {nullptr, "", true},
      {"Exit", "Exit and drop connections", true},
      {"Trust Certificate\x85", "Look at the server's certificate and trust it", false},
  };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    QAction* action = menu.Handle()->actions().at(i);
    EXPECT_EQ(action->isSeparator(), items[i].Caption == nullptr);
    if (items[i].Caption) {
      EXPECT_EQ(menu.Caption(i), items[i].Caption);
    }
    EXPECT_EQ(platform::ToWin1250(action->statusTip()), items[i].Hint);
    EXPECT_EQ(menu.Visible(i), items[i].Visible);
  }
  EXPECT_FALSE(menu.Handle()->toolTipsVisible());
}

TEST_F(PanelTest, TrayIconEntersWithItsTooltipAndMenu) {
  ASSERT_FALSE(Area.Requests.empty());
  EXPECT_EQ(Area.Requests.back().Message, platform::tray::TNotifyIconMessage::NIM_ADD);
  EXPECT_TRUE(Area.Requests.back().HasPicture);
  EXPECT_EQ(Tip(), "Vantrel NOT running");
  EXPECT_EQ(Form1->WinTaskbar1->PopUpMenu(), Form1->PopupMenu1);
  EXPECT_EQ(Form1->ExecFile1->WindowStyle(), Execfile::wsHide);
  EXPECT_FALSE(Form1->ExecFile1->Wait());
  EXPECT_FALSE(Form1->ExecFile1->Associate());
  EXPECT_EQ(Form1->ExecFile1->CommandLine(), "stunnel.exe");
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->Timer1->Interval(), 1);
}

TEST_F(PanelTest, SixCaptionsAreDrawnUniformly) {
  const std::string captions[] = {
      "Royal b\xFAtor, Royal Kaszni, Royal \xE1gyban legjobb (aludni)",
      "Eszem a l\xE1ma szivecsk\xE9" "det :)",
      "Mi\xE9rt nem lehet a L\xE1nch\xED" "don biciklizni? - Mert nincs rajta ped\xE1l...",
      "Mi\xE9rt van v\xEDz a Balatonban? - Hogy a haj\xF3k ne porozzanak...",
      "Mi az abszol\xFAt cs\xFAsz\xF3s? - Szappanos hal egy v\xF6" "d\xF6r takonyban...",
      "Vantrel GUI 0.2a - Haszn\xE1ld eg\xE9szs\xE9ggel! - Vop",
  };
  for (int k = 0; k < 6; ++k) EXPECT_EQ(WindowCaption(k), captions[k]) << k;

  int counts[6] = {};
  for (int i = 0; i < 6000; ++i) {
    const int k = RandomCaptionIndex();
    ASSERT_GE(k, 0);
    ASSERT_LE(k, 5);
    ++counts[k];
  }
  for (int k = 0; k < 6; ++k) EXPECT_GT(counts[k], 700) << k;  // 1000 expected each

  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    Form1->FormCreate(Form1);
    seen.insert(Form1->Caption());
  }
  EXPECT_EQ(seen, std::set<std::string>(std::begin(captions), std::end(captions)));
}

TEST_F(PanelTest, AboutBoxLayout) {
  TAboutBox& a = *AboutBox;
  EXPECT_EQ(a.Caption(), "About");
  EXPECT_EQ(a.Handle()->size(), QSize(201, 126));
  EXPECT_EQ(a.Handle()->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_FALSE(a.Visible());
  EXPECT_EQ(a.Panel1.BoundsRect(), QRect(8, 8, 185, 89));
  EXPECT_EQ(a.ProgramIcon.BoundsRect(), QRect(8, 8, 33, 33));
  EXPECT_EQ(a.ProductName.Caption(), "Vantrel Launcher");
  EXPECT_EQ(a.ProductName.BoundsRect().topLeft(), QPoint(56, 8));
  EXPECT_EQ(a.Version.BoundsRect().topLeft(), QPoint(56, 24));
  EXPECT_EQ(a.Copyright.BoundsRect().topLeft(), QPoint(56, 40));
  EXPECT_EQ(a.Comments.BoundsRect().topLeft(), QPoint(8, 56));
  EXPECT_EQ(a.Comments.BoundsRect().width(), 124);
  EXPECT_EQ(a.OKButton.BoundsRect(), QRect(63, 100, 75, 25));
  EXPECT_EQ(a.OKButton.Caption(), "OK");
  EXPECT_TRUE(Button(a.OKButton)->isDefault());
  EXPECT_FALSE(static_cast<QLabel*>(a.ProgramIcon.Widget())->pixmap().isNull());
  EXPECT_TRUE(static_cast<QLabel*>(a.ProgramIcon.Widget())->hasScaledContents());
}

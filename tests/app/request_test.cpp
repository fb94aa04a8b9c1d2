// The panel does what the user asked: the typed server is the one used, the
// panel comes back however it was put away, one tunnel at a time, bad fields
// refused before anything starts, an exit that always ends, and a start-up
// bounded by what the settings file can hold.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "QtControls.h"
#include "SettingsFixture.h"
#include "app/TunnelFields.h"
#include "platform/file/FaultInjectingFile.h"
#include "platform/file/PosixFile.h"

// ---- the server box keeps typed text

class TypedServerTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    WriteFile(Lines({"[Main]", "Servers=2", "Server1=irc.example.network:6697*Other network",
                     "Server2=IRC.Example.Net:7000*Upper", "[End]"}));
    Create();
    Form1->Show();
    Edit()->setFocus();
    Edit()->selectAll();
  }
  static QLineEdit* Edit() { return Combo(Form1->ComboBox1)->lineEdit(); }
  static std::vector<std::string> Items() { return SettingsTest::Items(); }
  const std::vector<std::string> kSaved{"irc.example.network:6697*Other network",
                                        "IRC.Example.Net:7000*Upper"};
};

// Typed as a user types, key by key: the start of a saved entry is not
// completed to it.
TEST_F(TypedServerTest, TypingTheStartOfASavedEntryKeepsWhatWasTyped) {
  QTest::keyClicks(Edit(), "irc.example.net");
  EXPECT_EQ(Form1->ComboBox1.Text(), "irc.example.net");
  Form1->Edit3.SetText("6697");
  Form1->SpeedButton1.Click();
  ASSERT_EQ(Process.CommandLines.size(), 1u);
  EXPECT_EQ(Process.CommandLines[0], "stunnel-3.8.exe -c -d 127.0.0.1:6667 -r irc.example.net:6697 ");
}

// Enter neither completes, nor adds the text to the list, nor changes it to an
// item that differs in letter case.
TEST_F(TypedServerTest, EnterAddsNoItemAndKeepsTheText) {
  for (const char* typed : {"irc.example.net", "irc.example.net:7000*upper", "new.host:1*New"}) {
    SCOPED_TRACE(typed);
    Edit()->selectAll();
    QTest::keyClicks(Edit(), typed);
    QTest::keyClick(Edit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form1->ComboBox1.Text(), typed);
    EXPECT_EQ(Items(), kSaved);
  }
}

TEST_F(TypedServerTest, SaveStoresTheTypedServer) {
  QTest::keyClicks(Edit(), "irc.example.net");
  Form1->Edit3.SetText("6697");
  Form1->Edit1.SetText("Typed");
  Form1->SpeedButton7.Click();
  EXPECT_EQ(Items(), (std::vector<std::string>{kSaved[0], kSaved[1], "irc.example.net:6697*Typed"}));
}

// ---- an iconified panel counts as hidden

class IconifiedPanelTest : public PanelTest {
 protected:
  void Iconify() {
    Form1->Show();
    Form1->Handle()->setWindowState(Qt::WindowMinimized);  // as a window manager does
    ASSERT_TRUE(ProcessEventsUntil([] { return !Form1->Handle()->isVisible(); }));
  }
  std::vector<std::string> kHiddenMenu{"Start Service", "-", "Show Panel", "-", "Exit"};
  std::vector<std::string> kShownMenu{"Start Service", "-", "Hide Panel", "-", "Exit"};
};

TEST_F(IconifiedPanelTest, TheMenuOffersShowPanelWhichRestoresIt) {
  Iconify();
  EXPECT_FALSE(Form1->Visible());
  EXPECT_EQ(VisibleItems(), kHiddenMenu);
  Form1->PopupMenu1->Click(itemShowPanel);
  EXPECT_TRUE(Form1->Visible());
  EXPECT_FALSE(Form1->Handle()->isMinimized());
  EXPECT_EQ(VisibleItems(), kShownMenu);
}

TEST_F(IconifiedPanelTest, ADoubleClickRestoresIt) {
  Iconify();
  Area.SendMouse(platform::tray::WM_LBUTTONDBLCLK);
  EXPECT_TRUE(Form1->Visible());
  EXPECT_FALSE(Form1->Handle()->isMinimized());
  EXPECT_EQ(VisibleItems(), kShownMenu);
}

TEST_F(IconifiedPanelTest, NoMinimiseOrMaximiseIsAskedFor) {
  const Qt::WindowFlags flags = Form1->Handle()->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(Form1->Handle()->minimumSize(), Form1->Handle()->maximumSize());
}

// ---- one tunnel at a time; the exit where no one answers a box

TEST_F(PanelTest, StartWhileRunningStopsTheRunningTunnelFirst) {
  Form1->ComboBox1.SetText("first.example.net");
  StartService();
  // The menu no longer offers Start while a tunnel runs; the routine still
  // stops a running tunnel before it starts another.
  ASSERT_FALSE(Form1->PopupMenu1->Visible(itemStartService));
  Form1->ComboBox1.SetText("second.example.net");
  StartService();
  ASSERT_EQ(Process.Children.size(), 2u);
  EXPECT_EQ(Process.Children[0]->Terminated, 1);
  EXPECT_EQ(Process.Children[1]->Terminated, 0);
  EXPECT_TRUE(ServiceRunning);
  EXPECT_EQ(Tip(), "SSL RUNNING @second.example.net");
  Form1->PopupMenu1->Click(itemExit);
  EXPECT_EQ(Process.Children[1]->Terminated, 1);
}

// ---- bad fields are refused before anything starts

namespace {

enum TField { fHost, fPort, fBind, fLocalPort };

struct TFieldCase {
  TField Field;
  std::string Value;
  const char* Box;  // the error box's text; nullptr: the start goes ahead
};

void PrintTo(const TFieldCase& C, std::ostream* Out) { *Out << C.Field << " \"" << C.Value << "\""; }

// With the other fields at 127.0.0.1, 6667, irc.example.net and 6697.
const std::string kPrefix = "stunnel-3.8.exe -c -d 127.0.0.1:6667 -r ";
const std::string kLongestHost(255 - kPrefix.size() - 5, 'h');  // the line is then exactly 255

const TFieldCase kFieldCases[] = {
    {fPort, "6697 -v 0", "Port: the field holds a blank."},  // would switch the certificate check off
    {fHost, "irc.example.net -v 0", "Server: the field holds a blank."},
    {fHost, "irc.\"example\".net", "Server: the field holds a quote."},
    {fHost, "irc.example.net'", "Server: the field holds a quote."},
    {fHost, "irc.example.net\t", "Server: the field holds a control character."},
    {fHost, std::string("irc\x7f"), "Server: the field holds a control character."},
    {fHost, "", "Server: the field is empty."},
    // The tooltip and the notifications would read these as markup. (The box
    // adds no full stop after a quote.)
    {fHost, "<b>bold</b>", "Server: the field holds a \"<\""},
    {fHost, "irc.example.net>", "Server: the field holds a \">\""},
    {fHost, "irc&amp;", "Server: the field holds a \"&\""},
    {fBind, "127.0.0.1<i>", "Local Server: the field holds a \"<\""},
    {fHost, kLongestHost + "h",
     "Server: the field is too long: the tunnel's command line would have 256 characters, at most 255 "
     "fit."},
    {fPort, "1669x", "Port: \"1669x\" is not a port number from 1 to 65535."},
    {fPort, "0", "Port: \"0\" is not a port number from 1 to 65535."},
    {fPort, "65536", "Port: \"65536\" is not a port number from 1 to 65535."},
    {fPort, "+6697", "Port: \"+6697\" is not a port number from 1 to 65535."},
    {fPort, "066970", "Port: \"066970\" is not a port number from 1 to 65535."},
    {fPort, "", "Port: the field is empty."},
    {fLocalPort, "6667 -v", "Local Port: the field holds a blank."},
    {fLocalPort, "x", "Local Port: \"x\" is not a port number from 1 to 65535."},
    {fBind, "127.0.0.1\"", "Local Server: the field holds a quote."},
    {fBind, std::string(300, '1'),
     "Local Server: the field is too long: the tunnel's command line would have 351 characters, at "
     "most 255 fit."},
    // These pass.
    {fPort, "65535", nullptr},
    {fPort, "1", nullptr},
    {fPort, "06697", nullptr},
    {fHost, kLongestHost, nullptr},
    {fHost, "192.0.2.10", nullptr},
    {fHost, "szerver.p\xE9lda.hu", nullptr},  // a Windows-1250 letter is no control character
};

}  // namespace

class FieldCheckTest : public SettingsTest, public ::testing::WithParamInterface<TFieldCase> {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Create();
    Form1->Show();
    Form1->ComboBox1.SetText("irc.example.net");
    Form1->Edit3.SetText("6697");
    Form1->Edit1.SetText("Example");
    const TFieldCase& c = GetParam();
    switch (c.Field) {
      case fHost: Form1->ComboBox1.SetText(c.Value); break;
      case fPort: Form1->Edit3.SetText(c.Value); break;
      case fBind: Form1->Edit2.SetText(c.Value); break;
      case fLocalPort: Form1->Edit4.SetText(c.Value); break;
    }
  }
};

TEST_P(FieldCheckTest, TrayStartRefusesABadFieldAndStaysStopped) {
  Form1->PopupMenu1->Click(itemStartService);
  if (!GetParam().Box) {
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(ServiceRunning);
    ASSERT_EQ(Process.CommandLines.size(), 1u);
    EXPECT_LE(Process.CommandLines[0].size(), 255u);
    return;
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetParam().Box});
  EXPECT_TRUE(Process.CommandLines.empty());
  EXPECT_FALSE(ServiceRunning);
  EXPECT_EQ(Tip(), "Vantrel NOT running");
  EXPECT_EQ(VisibleItems(), (std::vector<std::string>{"Start Service", "-", "Hide Panel", "-", "Exit"}));
}

TEST_P(FieldCheckTest, SaveRefusesWhatAStartWouldRefuse) {
  const std::string before = ReadFile();
  Form1->SpeedButton7.Click();
  if (!GetParam().Box) {
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Items().size(), 1u);
    return;
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetParam().Box});
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(ReadFile(), before);
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldCheckTest, ::testing::ValuesIn(kFieldCases),
                         [](const ::testing::TestParamInfo<TFieldCase>& Info) {
                           return "Row" + std::to_string(Info.index);
                         });

// A saved entry picked from the list and started with the start button: the
// panel comes back with the error, and nothing runs.
TEST_F(SettingsTest, StartButtonRefusesASavedEntryThatAddsArguments) {
  WriteFile(Lines({"[Main]", "Servers=1", "Server1=irc.example.net:6697 -v 0*Example", "[End]"}));
  Create();
  Form1->Show();
  Combo(Form1->ComboBox1)->activated(0);
  Form1->SpeedButton1.Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Port: the field holds a blank."});
  EXPECT_TRUE(Process.CommandLines.empty());
  EXPECT_FALSE(ServiceRunning);
  EXPECT_TRUE(Form1->Visible());
  EXPECT_EQ(VisibleItems(), (std::vector<std::string>{"Start Service", "-", "Hide Panel", "-", "Exit"}));
}

// A running tunnel is kept when the next start is refused.
TEST_F(PanelTest, RefusedStartLeavesARunningTunnelAlone) {
  Form1->ComboBox1.SetText("irc.example.net");
  StartService();
  Form1->Edit3.SetText("1669x");
  DispatchEvent(StartService);
  EXPECT_EQ(TestApp().Boxes.size(), 1u);
  EXPECT_EQ(Process.Children.at(0)->Terminated, 0);
  EXPECT_TRUE(ServiceRunning);
}

// ---- start-up bounded by the file

class CountBoundTest : public SettingsTest {
 protected:
  static std::string Entries(int N) {
    std::string lines;
    for (int i = 1; i <= N; ++i)
      lines += "Server" + std::to_string(i) + "=host" + std::to_string(i) + ".example.net:6697*S\r\n";
    return lines;
  }
};

// Each position past the file's end would cost a scan of the whole file:
// two thousand million of them held the start-up up for hours.
TEST_F(CountBoundTest, AHugeCountLoadsWhatTheFileHolds) {
  WriteFile("[Main]\r\nServers=2000000000\r\n" + Entries(3) + "[End]\r\n");
  Create();
  EXPECT_EQ(Items(), (std::vector<std::string>{"host1.example.net:6697*S", "host2.example.net:6697*S",
                                               "host3.example.net:6697*S"}));
  EXPECT_TRUE(BoxTexts().empty());
}

// Keys are found right after an LF, the first line too once the reading has
// wrapped round: the last entry of a file that begins with it is loaded.
TEST_F(CountBoundTest, EveryKeyAfterAnLfIsStillReached) {
  WriteFile("Server2=first:1*F\r\n[Main]\r\nServers=2147483647\r\nServer1=second:2*S\r\n");
  Create();
  EXPECT_EQ(Items(), (std::vector<std::string>{"second:2*S", "first:1*F"}));
}

// A list the program wrote loads exactly as before: all of it, in order,
// and a later Save writes the same count.
TEST_F(CountBoundTest, ASavedListLoadsWhole) {
  Create();
  for (int i = 1; i <= 40; ++i) {
    Form1->ComboBox1.SetText("host" + std::to_string(i) + ".example.net");
    Form1->Edit3.SetText("6697");
    Form1->Edit1.SetText("S");
    Form1->SpeedButton7.Click();
  }
  const std::vector<std::string> saved = Items();
  ASSERT_EQ(saved.size(), 40u);
  NextRun();
  EXPECT_EQ(Items(), saved);
  Form1->SpeedButton7.Click();  // host40 again: replaced in place
  EXPECT_NE(ReadFile().find("\r\nServers=40\r\n"), std::string::npos);
}

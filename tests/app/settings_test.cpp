// The six main keys of "Vantrel.ini": loaded at creation, written on Exit.
#include "SettingsFixture.h"
#include "platform/file/FaultInjectingFile.h"
#include "platform/file/PosixFile.h"

// ---- main keys

TEST_F(SettingsTest, FirstRunCreatesTheFileAndExitWritesTheSixKeys) {
  Create();
  EXPECT_EQ(ReadFile(), "");  // created empty
  EXPECT_EQ(Fields(), Initial);
  EXPECT_TRUE(Items().empty());
  EXPECT_NE(IniStatus, 0);  // every read failed

  Form1->SpeedButton2.Click();
  EXPECT_EQ(ReadFile(), kFirstRunFile);
  EXPECT_TRUE(TestApp().Terminated());
  EXPECT_TRUE(TestApp().Boxes.empty());
  EXPECT_TRUE(Process.CommandLines.empty());

  // The next run reads them back and does not start anything.
  NextRun();
  EXPECT_EQ(Fields(), Initial);
  EXPECT_FALSE(Form1->Timer1->Enabled());
  Form1->PopupMenu1->Click(itemExit);  // the tray's Exit writes the same
  EXPECT_EQ(ReadFile(), kFirstRunFile);
  EXPECT_TRUE(TestApp().Terminated());
}

TEST_F(SettingsTest, LoadsEachKeyIntoItsControlAndKeepsTheValueOfAMissingOne) {
  WriteFile(Lines({"[Main]", "ServerName=Libera \xE9s t\xE1rsai", "Port=6697", "Server=irc.libera.chat",
                   "Systemstart=Yes", "Autostart=NO", "[End]"}));
  Create();
  EXPECT_EQ(Fields(), (TFields{false, true, "irc.libera.chat", "6697", "127.0.0.1",
                               "Libera \xE9s t\xE1rsai", "6667"}));
  EXPECT_TRUE(TestApp().Boxes.empty());

  // Exit writes back what stands in the fields; the missing key is added.
  Form1->Edit3.SetText("7000");
  Form1->SpeedButton2.Click();
  EXPECT_EQ(ReadFile(), Lines({"[Main]", "ServiceBind=127.0.0.1", "ServerName=Libera \xE9s t\xE1rsai",
                               "Port=7000", "Server=irc.libera.chat", "Systemstart=YES", "Autostart=NO",
                               "[End]"}));
}

struct TYesCase {
  const char* Value;
  bool Checked;
  friend void PrintTo(const TYesCase& C, std::ostream* Out) { *Out << '"' << C.Value << '"'; }
};

class YesRuleTest : public SettingsTest, public ::testing::WithParamInterface<TYesCase> {};

// Both boxes: checked only by the three letters in any letter case; the
// value comes as the file holds it, blanks included. Exit writes YES or NO.
TEST_P(YesRuleTest, BoxesFollowTheValueAndExitWritesYesOrNo) {
  const TYesCase& c = GetParam();
  WriteFile(Lines({"[Main]", std::string("Autostart=") + c.Value, std::string("Systemstart=") + c.Value,
                   "[End]"}));
  Create();
  EXPECT_EQ(Form1->CheckBox1.Checked(), c.Checked);
  EXPECT_EQ(Form1->CheckBox2.Checked(), c.Checked);
  Form1->SpeedButton2.Click();
  const std::string written = c.Checked ? "YES" : "NO";
  EXPECT_NE(ReadFile().find("\r\nAutostart=" + written + "\r\nSystemstart=" + written + "\r\n"),
            std::string::npos)
      << ReadFile();
}

INSTANTIATE_TEST_SUITE_P(Values, YesRuleTest,
                         ::testing::Values(TYesCase{"yes", true}, TYesCase{"YES", true},
                                           TYesCase{"yEs", true}, TYesCase{"1", false},
                                           TYesCase{"", false}, TYesCase{" YES", false},
                                           TYesCase{"YES ", false}, TYesCase{"Y", false},
                                           TYesCase{"TRUE", false}, TYesCase{"NO", false}),
                         [](const ::testing::TestParamInfo<TYesCase>& Info) {
                           return "Row" + std::to_string(Info.index);
                         });

TEST_F(SettingsTest, EmptyPortValueLoadsAnEmptyPortField) {
  WriteFile(Lines({"[Main]", "Port=", "[End]"}));
  Create();
  EXPECT_EQ(Form1->Edit3.Text(), "");
  EXPECT_EQ(IniStatus, 204);  // the later keys are missing
  Form1->SpeedButton2.Click();
  EXPECT_NE(ReadFile().find("\r\nPort=\r\n"), std::string::npos);
}

TEST_F(SettingsTest, LocalPortLastsOnlyForTheRun) {
  Create();
  Form1->Edit4.SetText("7001");
  Form1->SpeedButton2.Click();
  EXPECT_EQ(ReadFile(), kFirstRunFile);
  NextRun();
  EXPECT_EQ(Form1->Edit4.Text(), "6667");
}

TEST_F(SettingsTest, UnopenableFileLeavesTheDesignValuesAndExitStillEnds) {
  std::filesystem::create_directory("Vantrel.ini");  // opening it fails
  Create();
  EXPECT_EQ(Fields(), Initial);
  EXPECT_EQ(IniStatus, 203);
  StartForTestHost();
  Form1->SpeedButton2.Click();
  EXPECT_EQ(IniStatus, 8);  // the writes failed
  EXPECT_TRUE(TestApp().Terminated());
  EXPECT_EQ(Process.Children.at(0)->Terminated, 1);
  EXPECT_TRUE(TestApp().Boxes.empty());
}

// ---- failures raised by the engine

class SettingsFaultTest : public SettingsTest {
 protected:
  // The number of file operations the engine makes for Steps on this file.
  template <class F>
  static int64_t CountOperations(F Steps) {
    auto file = std::make_unique<platform::FaultInjectingFile>(std::make_unique<platform::PosixFile>());
    platform::FaultInjectingFile* counter = file.get();
    TheIniEngine() = TIniEngine(std::move(file));
    Steps();
    const int64_t count = counter->Operations();
    TheIniEngine() = TIniEngine();
    return count;
  }
  // The file operations the panel's loading makes: the open and its lookups.
  static int64_t LoadingOperations() {
    return CountOperations([] {
      std::string value;
      IniOpen("Vantrel.ini", IniStatus);
      for (const char* key : {"Autostart", "Systemstart", "Server", "Port", "ServiceBind", "ServerName",
                              "Servers"})
        IniRead(key, value, IniStatus);
    });
  }
  // A fresh engine whose K-th file operation fails with Code.
  static void FailAt(int64_t K, int Code) {
    auto file = std::make_unique<platform::FaultInjectingFile>(std::make_unique<platform::PosixFile>());
    file->FailAt(K, Code);
    TheIniEngine() = TIniEngine(std::move(file));
  }
};

TEST_F(SettingsFaultTest, FailureWhileLoadingIsShownAndThePanelStillOpens) {
  const std::string text = Lines({"[Main]", "Autostart=YES", "Systemstart=YES", "Server=irc.example.net",
                                  "Port=6697", "ServiceBind=10.0.0.1", "ServerName=Example", "Servers=1",
                                  "Server1=irc.example.net:6697*Example", "[End]"});
  WriteFile(text);
  // The first file step of the fourth lookup ("Port") fails.
  const int64_t before = CountOperations([] {
    std::string value;
    IniOpen("Vantrel.ini", IniStatus);
    for (const char* key : {"Autostart", "Systemstart", "Server"}) IniRead(key, value, IniStatus);
  });
  FailAt(before + 1, platform::kDiskFull);
  Create();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Disk full (I/O error 101)"});
  EXPECT_EQ(TestApp().Boxes.at(0).Title, "Vantrelix");
  // The keys before the failure are in; the rest and the list are not.
  EXPECT_EQ(Fields(), (TFields{true, true, "irc.example.net", "6657", "127.0.0.1", "Server Description",
                               "6667"}));
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(ReadFile(), text);
  // The form goes on: its first activation schedules the autostart.
  Form1->FormActivate(Form1);
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_EQ(TimerAction, 2);
}

TEST_F(SettingsFaultTest, FailureWhileSavingKeepsTheProgramAndTheTunnel) {
  // The first file step after loading (that of the first write) fails.
  const int64_t loading = LoadingOperations();
  FailAt(loading + 1, platform::kAccessDenied);
  Create();
  StartForTestHost();
  Form1->SpeedButton2.Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"File access denied (I/O error 5)"});
  EXPECT_FALSE(TestApp().Terminated());
  EXPECT_EQ(Process.Children.at(0)->Terminated, 0);
  EXPECT_EQ(ReadFile(), "");  // nothing written

  // The failure was one step: the next Exit writes the keys and ends.
  Form1->PopupMenu1->Click(itemExit);
  EXPECT_EQ(ReadFile(), kFirstRunFile);
  EXPECT_TRUE(TestApp().Terminated());
  EXPECT_EQ(Process.Children.at(0)->Terminated, 1);
  EXPECT_EQ(TestApp().Boxes.size(), 1u);
}

// ---- the exit on a signal or at session end: no one can answer a box

TEST_F(SettingsFaultTest, FailureWhileSavingAtSessionEndGoesToStderrAndEndsTheTunnel) {
  const int64_t loading = LoadingOperations();
  FailAt(loading + 1, platform::kDiskFull);
  Create();
  StartForTestHost();
  testing::internal::CaptureStderr();
  EXPECT_EQ(SaveSettingsAndEnd(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vantrelix: Vantrel.ini: the settings were not saved: Disk full (I/O error 101)\n");
  EXPECT_TRUE(TestApp().Boxes.empty());
  EXPECT_EQ(Process.Children.at(0)->Terminated, 1);
}

TEST_F(SettingsTest, UnopenableFileAtSessionEndIsReportedAndEndsTheTunnel) {
  std::filesystem::create_directory("Vantrel.ini");
  Create();
  StartForTestHost();
  testing::internal::CaptureStderr();
  EXPECT_EQ(SaveSettingsAndEnd(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vantrelix: Vantrel.ini: the settings were not saved: writing Autostart failed with status 8\n");
  EXPECT_EQ(Process.Children.at(0)->Terminated, 1);
  EXPECT_TRUE(TestApp().Boxes.empty());
}

TEST_F(SettingsTest, SaveAtSessionEndWritesTheKeysAsExitDoes) {
  Create();
  StartForTestHost();
  testing::internal::CaptureStderr();
  EXPECT_EQ(SaveSettingsAndEnd(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFile(), kFirstRunFile);
  EXPECT_EQ(Process.Children.at(0)->Terminated, 1);
}

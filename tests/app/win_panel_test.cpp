// The panel as the Windows build runs it, over the native controls with the
// recording tray and process layers: what the Linux build guarantees holds
// here too (the built command line started hidden, bad entries refused with
// the error box, the six keys written in order at Exit, hostile settings
// files that never crash it).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FakeProcess.h"
#include "platform/WinWindow.h"  // windows.h, after the process layer
#include "TestApplication.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "ini/ini.h"
#include "platform/tray/FakeNotifyArea.h"

namespace {

std::string ReadFile(const std::string& Name) {
  std::ifstream file(Name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class WinPanel : public testing::Test {
 protected:
  void SetUp() override {
    FHome = std::filesystem::current_path();
    FFolder = std::filesystem::temp_directory_path() / ("vantrelix-win-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(FFolder);
    std::filesystem::current_path(FFolder);
    TheIniEngine() = TIniEngine();
    ServiceRunning = false;
    FirstActivation = true;
    TimerAction = 0;
    IniStatus = 0;
    TestApp().Boxes.clear();
    TestApp().ResetTerminated();
  }
  void TearDown() override {
    delete AboutBox;
    delete Form1;
    TheIniEngine() = TIniEngine();
    std::filesystem::current_path(FHome);
    std::filesystem::remove_all(FFolder);
  }
  void Create() {
    Form1 = new TForm1(&TestApp(), &Area, &Process);  // owned by the application
    Form1->FormCreate(Form1);
    AboutBox = new TAboutBox(&TestApp());
  }

  platform::tray::TFakeNotifyArea Area;
  TFakeProcess Process;
  std::filesystem::path FHome, FFolder;
};

}  // namespace

TEST_F(WinPanel, StartRunsTheBuiltCommandLineHiddenAndTheTipFollows) {
  Create();
  EXPECT_TRUE(std::filesystem::exists("Vantrel.ini"));  // the first run makes it, empty
  Form1->ComboBox1.SetText("irc.example.net");
  Form1->Edit3.SetText("6697");
  Form1->SpeedButton1.Click();
  ASSERT_EQ(Process.CommandLines.size(), 1u);
  EXPECT_EQ(Process.CommandLines[0], "stunnel-3.8.exe -c -d 127.0.0.1:6667 -r irc.example.net:6697 ");
  EXPECT_EQ(Process.ShowWindow[0], 0u);  // SW_HIDE
  EXPECT_EQ(Form1->WinTaskbar1->Hint(), "SSL RUNNING @irc.example.net");
  EXPECT_EQ(Form1->SpeedButton1.Caption(), "Stop service");
  Form1->SpeedButton1.Click();
  EXPECT_EQ(Form1->WinTaskbar1->Hint(), "SSL STOPPED");
  EXPECT_EQ(Process.Children[0]->Terminated, 1);
}

TEST_F(WinPanel, ABadEntryIsRefusedWithTheErrorBox) {
  Create();
  Form1->ComboBox1.SetText("irc.example.net");
  Form1->Edit4.SetText("1669x");
  Form1->SpeedButton1.Click();
  EXPECT_TRUE(Process.CommandLines.empty());
  ASSERT_EQ(TestApp().Boxes.size(), 1u);
  EXPECT_EQ(TestApp().Boxes[0].Text, "Local Port: \"1669x\" is not a port number from 1 to 65535.");
  EXPECT_TRUE(Form1->Visible());  // the field is to be mended there
}

TEST_F(WinPanel, ExitWritesTheSixKeysInOrder) {
  Create();
  Form1->CheckBox1.SetChecked(true);
  Form1->ComboBox1.SetText("irc.example.net");
  Form1->Edit1.SetText("Example");
  Form1->SpeedButton2.Click();
  EXPECT_EQ(ReadFile("Vantrel.ini"),
            "[Main]\r\nServerName=Example\r\nServiceBind=127.0.0.1\r\nPort=6657\r\n"
            "Server=irc.example.net\r\nSystemstart=NO\r\nAutostart=YES\r\n[End]\r\n");
  EXPECT_TRUE(TestApp().Terminated());
}

TEST_F(WinPanel, HostileSettingsFilesNeverCrashIt) {
  const std::string files[] = {
      std::string("Servers=2000000000\r\nServer1=a\r\n"),
      std::string("\n\n\nServer=\nPort\r\n=\r\r\r"),
      std::string("Server=") + std::string(70000, 'x') + "\r\nServers=3\nServer3=q:1*d\n",
      std::string("\0\0\xff\xfe=Servers=\r\n", 13),
  };
  for (const std::string& text : files) {
    SCOPED_TRACE(text.substr(0, 40));
    std::ofstream("Vantrel.ini", std::ios::binary) << text;
    TheIniEngine() = TIniEngine();
    Create();
    delete AboutBox;
    AboutBox = nullptr;
    delete Form1;
    Form1 = nullptr;
  }
}

TEST_F(WinPanel, TheEndOfTheSessionSavesTheKeysAndEndsTheTunnel) {
  Create();
  Form1->ComboBox1.SetText("irc.example.net");
  Form1->SpeedButton1.Click();
  ASSERT_EQ(Process.Children.size(), 1u);
  int status = -1;
  TestApp().OnEndSession = [&] { status = SaveSettingsAndEnd(); };
  // Windows tells every top-level window; the application's hears it (this
  // process's own: other test programs may run beside this one).
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, L"VantrelixApplication", nullptr))) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId()) break;
  }
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_QUERYENDSESSION, 0, 0);
  SendMessageW(window, WM_ENDSESSION, TRUE, 0);
  TestApp().OnEndSession = nullptr;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Process.Children[0]->Terminated, 1);
  EXPECT_NE(ReadFile("Vantrel.ini").find("Server=irc.example.net\r\n"), std::string::npos);
  EXPECT_TRUE(TestApp().Boxes.empty());  // no one is there to answer a box
}

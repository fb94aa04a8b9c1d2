#pragma once
// A control panel on the recording tray and the fake process layer, with the
// unit state at its starting values. Each test runs in a temporary current
// directory of its own, where "Vantrel.ini" lives, with a fresh settings
// engine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QMenu>
#include <QWidget>
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <memory>

#include "FakeProcess.h"
#include "TestApplication.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "ini/ini.h"
#include "platform/tray/FakeNotifyArea.h"

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnterTemporaryDirectory();
    ServiceRunning = false;
    FirstActivation = true;
    TimerAction = 0;
    SelectedHost.clear();
    IniStatus = 0;
    TestApp().Boxes.clear();
    TestApp().ResetTerminated();
    Form1 = new TForm1(&TestApp(), &Area, &Process);  // owned by the application
    AboutBox = new TAboutBox(&TestApp());
  }
  void TearDown() override {
    delete AboutBox;
    delete Form1;
    LeaveTemporaryDirectory();
  }

  void EnterTemporaryDirectory() {
    FHome = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrelix-app.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDirectory = pattern;
    std::filesystem::current_path(FDirectory);
    TheIniEngine() = TIniEngine();  // the previous test's file is closed
  }
  void LeaveTemporaryDirectory() {
    TheIniEngine() = TIniEngine();
    if (FDirectory.empty()) return;
    std::filesystem::current_path(FHome);
    std::filesystem::remove_all(FDirectory);
  }

  // Items of the tray menu that are visible, by caption ("-" for a separator).
  std::vector<std::string> VisibleItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < Form1->PopupMenu1->Count(); ++i)
      if (Form1->PopupMenu1->Visible(i))
        items.push_back(Form1->PopupMenu1->Handle()->actions().at(i)->isSeparator()
                            ? "-"
                            : Form1->PopupMenu1->Caption(i));
    return items;
  }
  // Starts the tunnel for a host that passes the start's check and puts the
  // server text back (the design text is a placeholder holding blanks).
  static void StartForTestHost() {
    const std::string text = Form1->ComboBox1.Text();
    Form1->ComboBox1.SetText(kTestHost);
    StartService();
    Form1->ComboBox1.SetText(text);
  }
  static constexpr const char* kTestHost = "192.0.2.10";

  // The tooltip the tray shows now (that of the last request).
  std::string Tip() const { return Area.Requests.empty() ? "" : Area.Requests.back().Tip(); }

  // Serves events until Done holds; gives up after a few seconds.
  template <class F>
  bool ProcessEventsUntil(F Done) {
    QElapsedTimer clock;
    clock.start();
    while (!Done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
  }

  platform::tray::TFakeNotifyArea Area;
  TFakeProcess Process;
  std::filesystem::path FHome, FDirectory;
};

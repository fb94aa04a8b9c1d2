// The Win32 side of the forms, the tray and the output pipe, against the
// real API (under Wine in the build): every control is a window of the
// system's class with its caption, the controls' notifications reach their
// events, timers tick from the message loop, and the tray's hidden window
// hears the icon's messages.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/process/OutputPipe.h"
#include "platform/tray/NotifyArea.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

using namespace vcl;

namespace {

class TRecordingApplication : public TApplication {
 public:
  using TApplication::TApplication;
  std::vector<std::string> Boxes;

 protected:
  void ShowErrorBox(const std::string&, const std::string& Text) override { Boxes.push_back(Text); }
};

std::wstring ClassOf(HWND Window) {
  wchar_t name[64] = {};
  GetClassNameW(Window, name, 64);
  return name;
}

std::wstring TextOf(HWND Window) {
  wchar_t text[256] = {};
  SendMessageW(Window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
  return text;
}

// Runs the messages waiting now.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

template <class F>
bool PumpUntil(F Done) {
  for (int i = 0; i < 500 && !Done(); ++i) {
    Pump();
    Sleep(10);
  }
  return Done();
}

class WinForms : public testing::Test {
 protected:
  int Argc = 0;
  TRecordingApplication App{Argc, nullptr};
};

}  // namespace

TEST_F(WinForms, EveryControlIsAWindowOfTheSystemsClassWithItsCaption) {
  TForm form(nullptr);
  form.SetToolWindow(346, 108);
  form.SetCaption("Eszem a l\xE1ma");
  TGroupBox group(form.Handle(), {4, 0, 181, 87}, "Server");
  TComboBox combo(group.Widget(), {7, 12, 167, 21}, "Pick Another Server", 13);
  TEdit edit(group.Widget(), {47, 37, 42, 18}, "6657");
  TStaticText text(group.Widget(), {7, 38, 36, 17}, "Port", TAlignment::taCenter);
  TCheckBox check(form.Handle(), {4, 90, 63, 17}, "Autostart");
  TSpeedButton speed(form.Handle(), {190, 64, 80, 35}, "Start Service");

  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, 346);
  EXPECT_EQ(client.bottom, 108);
  EXPECT_EQ(TextOf(form.Handle()), L"Eszem a l\u00E1ma");
  EXPECT_EQ(form.Caption(), "Eszem a l\xE1ma");

  const struct {
    HWND Window;
    const wchar_t* Class;
    const wchar_t* Text;
  } expected[] = {
      {combo.Widget(), L"ComboBox", L"Pick Another Server"},
      {edit.Widget(), L"Edit", L"6657"},
      {text.Widget(), L"Static", L"Port"},
      {check.Widget(), L"Button", L"Autostart"},
      {speed.Widget(), L"Button", L"Start Service"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(ClassOf(e.Window), e.Class);
    EXPECT_EQ(TextOf(e.Window), e.Text);
  }
  // The group box's frame and caption are the system's group box.
  HWND frame = FindWindowExW(group.Widget(), nullptr, L"Button", L"Server");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(GetWindowLongW(frame, GWL_STYLE) & 0x0F, BS_GROUPBOX);
  EXPECT_EQ(combo.BoundsRect().topLeft(), TPoint(7, 12));
  EXPECT_EQ(GetWindowLongW(combo.Widget(), GWL_STYLE) & 0x0F, CBS_DROPDOWN);
}

TEST_F(WinForms, NotificationsReachTheEvents) {
  TForm form(nullptr);
  form.SetToolWindow(346, 108);
  TComboBox combo(form.Handle(), {7, 12, 167, 21}, "typed", 13);
  TEdit edit(form.Handle(), {7, 40, 60, 18}, "");
  TButton button(form.Handle(), {7, 70, 75, 25}, "OK");
  std::vector<std::string> heard;
  combo.OnClick = [&](TComponent*) { heard.push_back("click " + combo.Text()); };
  combo.OnEnter = [&](TComponent*) { heard.push_back("enter"); };
  combo.OnExit = [&](TComponent*) { heard.push_back("exit"); };
  button.OnClick = [&](TComponent*) { heard.push_back("button"); };
  combo.AddItem("irc.example.net:6697");
  EXPECT_EQ(combo.Text(), "typed");  // adding an item leaves the text
  form.Show();
  Pump();

  SendMessageW(button.Widget(), BM_CLICK, 0, 0);
  // A pick from the list, as the list tells its parent.
  SendMessageW(combo.Widget(), CB_SETCURSEL, 0, 0);
  SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo.Widget()));
  combo.SetFocus();
  Pump();
  edit.SetFocus();
  Pump();
  EXPECT_EQ(heard, (std::vector<std::string>{"button", "click irc.example.net:6697", "enter", "exit"}));
}

TEST_F(WinForms, ATimerTicksFromTheMessageLoopAndAFailureShowsOneBox) {
  TTimer timer(nullptr);
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&](TComponent*) {
    ++ticks;
    timer.SetEnabled(false);
    DispatchEvent([] { throw std::runtime_error("Local Port: \"1669x\" is not a port number"); });
    App.Terminate(3);
  };
  timer.SetEnabled(true);
  EXPECT_EQ(App.Run(), 3);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(App.Boxes, (std::vector<std::string>{"Local Port: \"1669x\" is not a port number."}));
}

TEST_F(WinForms, AMenuKeepsItsHiddenItemsOutOfTheShownMenu) {
  TPopupMenu menu(nullptr);
  int clicked = -1;
  menu.Add("Start Service", [&](TComponent*) { clicked = 0; });
  menu.Add("Stop Service", [&](TComponent*) { clicked = 1; }, "", false);
  menu.Add("-", nullptr);
  EXPECT_EQ(menu.Count(), 3);
  EXPECT_FALSE(menu.Visible(1));
  menu.Click(0);
  EXPECT_EQ(clicked, 0);
  EXPECT_EQ(menu.Handle(), nullptr);  // made only while shown
}

TEST_F(WinForms, TheTraysHiddenWindowHearsTheIconsMessages) {
  std::unique_ptr<platform::tray::TNotifyArea> area = platform::tray::MakeNotifyArea();
  std::vector<std::pair<unsigned, long long>> heard;
  const auto wnd = area->AllocateHWnd([&](platform::tray::TMessage& m) {
    heard.push_back({m.Msg, static_cast<long long>(m.LParam)});
  });
  HWND window = reinterpret_cast<HWND>(wnd);
  ASSERT_TRUE(IsWindow(window));
  // Top-level, never shown: it hears the TaskbarCreated broadcast.
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  SendMessageW(window, 1147, 0, WM_LBUTTONDBLCLK);
  SendMessageW(window, 1147, 0, WM_RBUTTONDOWN);
  EXPECT_EQ(heard, (std::vector<std::pair<unsigned, long long>>{{1147, WM_LBUTTONDBLCLK}, {1147, WM_RBUTTONDOWN}}));
  area->DeallocateHWnd(wnd);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(WinForms, TheOutputPipeCarriesWhatIsWrittenAndItsEnd) {
  std::string read;
  bool ended = false;
  platform::process::TOutputPipe pipe([&](std::string_view Data) { read += Data; }, [&] { ended = true; });
  ASSERT_TRUE(pipe.Ok());
  const std::string text(200 * 1024, 'x');
  // Written from another thread, as a child would, while this one runs its messages.
  const int fd = pipe.WriteEnd();
  std::thread writer([fd, &text] { _write(fd, text.data(), static_cast<unsigned>(text.size())); });
  EXPECT_TRUE(PumpUntil([&] { return read.size() == text.size(); }));
  writer.join();
  pipe.CloseWriteEnd();
  EXPECT_TRUE(PumpUntil([&] { return ended; }));
  EXPECT_EQ(read, text);
}

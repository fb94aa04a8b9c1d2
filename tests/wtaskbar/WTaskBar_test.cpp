#include "wtaskbar/WTaskBar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "platform/tray/FakeNotifyArea.h"

#if !defined(_WIN32)
#include <QPixmap>
#endif

using namespace platform::tray;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using enum TNotifyIconMessage;
using Strings = std::vector<std::string>;

namespace {

#if defined(_WIN32)
vcl::TIcon SomeIcon() { return vcl::TIcon(LoadIconW(nullptr, IDI_APPLICATION), false); }
#else
vcl::TIcon SomeIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::darkGreen);
  return QIcon(pixmap);
}
#endif

// A form owning a TWinTaskbar that talks to the recording fake, with a log of
// the events it raised.
class WinTaskbar : public ::testing::Test {
 protected:
  WinTaskbar() : Form(nullptr), Bar(new TWinTaskbar(&Form, &Area)) {}

  void ConnectEvents() {
    Bar->SetOnClick([this](vcl::TComponent* s) { Log.push_back(s == Bar ? "click" : "click?"); });
    Bar->SetOnDblClick(
        [this](vcl::TComponent* s) { Log.push_back(s == Bar ? "dblclick" : "dblclick?"); });
  }
  void Send(const std::vector<TLParam>& MouseMessages) {
    for (TLParam m : MouseMessages) EXPECT_EQ(Area.SendMouse(m), 0);
  }
  // Shows the icon with a picture, then forgets the requests that took.
  void ShowWithIcon() {
    Bar->SetIcon(SomeIcon());
    Bar->SetShowIcon(true);
    Area.Clear();
  }

  TFakeNotifyArea Area;  // outlives the form and its components
  vcl::TForm Form;
  TWinTaskbar* Bar;  // owned by Form
  Strings Log;
};

TEST(WinTaskbarOwner, MustBeAForm) {
  TFakeNotifyArea area;
  EXPECT_THROW(TWinTaskbar(nullptr, &area), std::bad_cast);
  vcl::TComponent notAForm(nullptr);
  EXPECT_THROW(TWinTaskbar(&notAForm, &area), std::bad_cast);
  EXPECT_EQ(notAForm.ComponentCount(), 0);
  EXPECT_EQ(area.WindowCount(), 0);
  EXPECT_THAT(area.Requests, IsEmpty());
}

TEST_F(WinTaskbar, ConstructionFillsTheRecordAndSendsNothing) {
  EXPECT_THAT(Area.Requests, IsEmpty());
  EXPECT_EQ(Area.WindowCount(), 1);
  const TNotifyIconData& d = Bar->IconData();
  EXPECT_EQ(d.cbSize, 88u);
  EXPECT_NE(d.Wnd, 0u);
  EXPECT_EQ(d.uID, 0u);
  EXPECT_EQ(d.uFlags, 7u);
  EXPECT_EQ(d.uCallbackMessage, 1147u);
  EXPECT_EQ(d.hIcon, 0u);
  EXPECT_EQ(d.szTip[0], '\0');
  EXPECT_EQ(Bar->Owner(), &Form);
  EXPECT_FALSE(Bar->ShowIcon());
  EXPECT_TRUE(Bar->Icon().isNull());
}

// The stored form: Hint, the icon data into the owned Icon, then ShowIcon.
TEST_F(WinTaskbar, StoredFormLoadsAsDeleteThenAdd) {
  Bar->SetHint("Vantrel NOT running");
  Bar->Icon() = SomeIcon();  // in place: no request
  Bar->SetShowIcon(true);
  ASSERT_THAT(Area.Messages(), ElementsAre(NIM_DELETE, NIM_ADD));
  EXPECT_EQ(Area.Requests[0].Data.hIcon, 0u);
  const auto& add = Area.Requests[1];
  EXPECT_EQ(add.Tip(), "Vantrel NOT running");
  EXPECT_NE(add.Data.hIcon, 0u);
  EXPECT_TRUE(add.HasPicture);
  EXPECT_EQ(add.Data.Wnd, Bar->IconData().Wnd);
  EXPECT_EQ(add.Data.uCallbackMessage, 1147u);
  EXPECT_EQ(add.Data.uFlags, 7u);
}

TEST_F(WinTaskbar, HintGoesIntoTheTipOnlyWhenItChanges) {
  ShowWithIcon();
  Bar->SetHint("SSL STOPPED");
  Bar->SetHint("SSL STOPPED");
  Bar->SetHint("ssl stopped");  // case counts
  ASSERT_THAT(Area.Messages(), ElementsAre(NIM_MODIFY, NIM_MODIFY));
  EXPECT_EQ(Area.Requests[0].Tip(), "SSL STOPPED");
  EXPECT_EQ(Area.Requests[1].Tip(), "ssl stopped");
}

TEST_F(WinTaskbar, TipHoldsAtMost63CharactersOfTheHint) {
  const std::string host51(51, 'h');
  struct Case {
    std::string hint, tip;
  } cases[] = {
      {"SSL RUNNING @" + host51, "SSL RUNNING @" + host51.substr(0, 50)},  // 64 -> 63
      {std::string(63, 'x'), std::string(63, 'x')},
      {std::string(300, 'y'), std::string(63, 'y')},
      {"\xe1rv\xedzt\xfbr\xf5", "\xe1rv\xedzt\xfbr\xf5"},  // Windows-1250 bytes pass as they are
      {"", ""},
  };
  Bar->SetHint("start");
  for (const Case& c : cases) {
    Area.Clear();
    Bar->SetHint(c.hint);
    ASSERT_EQ(Area.Requests.size(), 1u) << c.hint;
    EXPECT_EQ(Area.Requests[0].Message, NIM_DELETE);  // ShowIcon is False
    EXPECT_EQ(Area.Requests[0].Tip(), c.tip);
    EXPECT_EQ(Bar->Hint(), c.hint);
  }
}

TEST_F(WinTaskbar, ShowIconAddsOnceThenModifies) {
  Bar->SetShowIcon(true);  // no picture yet
  Bar->SetIcon(SomeIcon());
  Area.Clear();
  Bar->SetShowIcon(false);
  Bar->SetShowIcon(true);
  Bar->SetShowIcon(true);
  EXPECT_THAT(Area.Messages(), ElementsAre(NIM_DELETE, NIM_ADD, NIM_MODIFY));
  EXPECT_EQ(Area.Requests[0].Data.hIcon, 0u);
  EXPECT_NE(Area.Requests[2].Data.hIcon, 0u);
}

TEST_F(WinTaskbar, ShowIconWithoutPictureDeletes) {
  Bar->SetShowIcon(true);
  ASSERT_THAT(Area.Messages(), ElementsAre(NIM_DELETE));
  EXPECT_EQ(Bar->IconData().hIcon, 0u);
}

TEST_F(WinTaskbar, IconSetterModifiesEvenWhenAbsent) {
  Bar->SetShowIcon(true);  // absent: no picture
  Area.Clear();
  Bar->SetIcon(SomeIcon());
  ASSERT_THAT(Area.Messages(), ElementsAre(NIM_MODIFY));
  EXPECT_NE(Area.Requests[0].Data.hIcon, 0u);
  EXPECT_FALSE(Bar->Icon().isNull());
}

TEST_F(WinTaskbar, IconSetToNoneEmptiesIconAndDeletes) {
  ShowWithIcon();
  Bar->SetIcon(vcl::TIcon());
  ASSERT_THAT(Area.Messages(), ElementsAre(NIM_DELETE));
  EXPECT_TRUE(Bar->Icon().isNull());
  EXPECT_EQ(Bar->IconData().hIcon, 0u);
}

TEST_F(WinTaskbar, IconSetWhileHiddenOnlyDeletes) {
  Bar->SetIcon(SomeIcon());
  ASSERT_THAT(Area.Messages(), ElementsAre(NIM_DELETE));
  EXPECT_FALSE(Bar->Icon().isNull());
}

TEST_F(WinTaskbar, RefusedAddStillCountsAsPresent) {
  Bar->SetIcon(SomeIcon());
  Area.Accept = false;
  Bar->SetShowIcon(true);
  Bar->SetHint("again");
  EXPECT_THAT(Area.Messages(), ElementsAre(NIM_DELETE, NIM_ADD, NIM_MODIFY));
}

TEST_F(WinTaskbar, DestructionRemovesTheIconThenTheWindow) {
  ShowWithIcon();
  delete Bar;
  ASSERT_THAT(Area.Messages(), ElementsAre(NIM_DELETE));
  EXPECT_EQ(Area.Requests[0].Data.hIcon, 0u);
  EXPECT_EQ(Area.WindowCount(), 0);
  EXPECT_EQ(Form.ComponentCount(), 0);
}

TEST_F(WinTaskbar, ClicksAndDoubleClicks) {
  struct Case {
    const char* name;
    std::vector<TLParam> messages;
    Strings events;
  } cases[] = {
      {"left click", {513, 514}, {"click"}},
      {"left double click", {513, 514, 515, 514}, {"click", "dblclick"}},
      {"two left clicks", {513, 514, 513, 514}, {"click", "click"}},
      {"right double click", {518, 514}, {"dblclick"}},
      {"middle double click", {521, 514}, {"dblclick"}},
      {"double click ends at left only", {515, 517, 520, 514, 514}, {"dblclick", "click"}},
      {"right click", {517}, {}},
      {"middle click", {519, 520}, {}},
      {"moves and others", {512, 0, 511, 522, 1024, -1}, {}},
  };
  ConnectEvents();
  for (const Case& c : cases) {
    Log.clear();
    Send(c.messages);
    EXPECT_EQ(Log, c.events) << c.name;
    Send({514});  // clears a flag left over, for the next case
  }
}

TEST_F(WinTaskbar, EventsBringTheFormForward) {
  ConnectEvents();
  Send({513, 514, 515, 514});
  EXPECT_THAT(Area.CallTexts(), ElementsAre("foreground", "foreground"));
  for (const auto& call : Area.Calls) EXPECT_EQ(call.Target, Form.Handle());
}

TEST_F(WinTaskbar, UnsetEventsDoNothing) {
  Send({513, 514, 515, 514, 518, 521});
  EXPECT_THAT(Area.Calls, IsEmpty());
}

TEST_F(WinTaskbar, DoubleClickWithoutHandlerLeavesNoFlag) {
  Bar->SetOnClick([this](vcl::TComponent*) { Log.push_back("click"); });
  Send({515, 514});
  EXPECT_EQ(Log, Strings{"click"});
}

TEST_F(WinTaskbar, MouseEventsAreNotCalledByTheTray) {
  Bar->SetOnMouseDown([this](auto...) { Log.push_back("down"); });
  Bar->SetOnMouseUp([this](auto...) { Log.push_back("up"); });
  Bar->SetOnMouseMove([this](vcl::TComponent*, vcl::TShiftState shift, int x, int y) {
    Log.push_back("move " + std::to_string(shift) + " " + std::to_string(x) + " " +
                  std::to_string(y));
  });
  Area.SetCursorPos(700, 590);
  Send({512, 513, 514, 516, 517, 519, 520});
  EXPECT_EQ(Log, Strings{"move 0 700 590"});
}

TEST_F(WinTaskbar, RightPressShowsTheMenuAtTheCursor) {
  auto* menu = new vcl::TPopupMenu(&Form);
  Bar->SetPopUpMenu(menu);
  menu->Add("Start Service", [this](vcl::TComponent*) { Log.push_back("start"); });
  Area.OnPopup = [](vcl::TPopupMenu& m) { m.Click(0); };
  Area.SetCursorPos(612, 3);
  Send({516});
  EXPECT_THAT(Area.CallTexts(), ElementsAre("foreground", "popup 612 3", "post 1024 0 0"));
  EXPECT_EQ(Area.Calls[0].Target, Form.Handle());
  EXPECT_EQ(Area.Calls[1].Target, menu);
  EXPECT_EQ(Area.Calls[2].Target, Form.Handle());
  EXPECT_EQ(Log, Strings{"start"});
  Area.Clear();
  Send({517});
  EXPECT_THAT(Area.Calls, IsEmpty());
}

TEST_F(WinTaskbar, RightPressWithoutMenuDoesNothing) {
  Send({516, 517});
  EXPECT_THAT(Area.Calls, IsEmpty());
}

TEST_F(WinTaskbar, DestroyedMenuIsForgotten) {
  auto* menu = new vcl::TPopupMenu(&Form);
  auto* other = new vcl::TPopupMenu(&Form);
  Bar->SetPopUpMenu(menu);
  delete other;
  EXPECT_EQ(Bar->PopUpMenu(), menu);
  delete menu;
  EXPECT_EQ(Bar->PopUpMenu(), nullptr);
  Send({516});
  EXPECT_THAT(Area.Calls, IsEmpty());
}

TEST_F(WinTaskbar, PopUpMenuGoesToTheNotifyAreaToo) {
  const TWindowHandle wnd = Bar->IconData().Wnd;
  auto* menu = new vcl::TPopupMenu(&Form);
  Bar->SetPopUpMenu(menu);
  EXPECT_EQ(Area.Menus.at(wnd), menu);
  delete menu;
  EXPECT_EQ(Area.Menus.at(wnd), nullptr);
  EXPECT_THAT(Area.Calls, IsEmpty());
}

TEST_F(WinTaskbar, NotifyAreaChangesRaiseTheEvent) {
  Area.SetAvailable(false);  // no event set: nothing
  Bar->SetOnNotifyAreaChange([this](vcl::TComponent* s) {
    Log.push_back(std::string(s == Bar ? "area " : "area? ") + (Bar->NotifyAreaAvailable() ? "on" : "off"));
  });
  Area.SetAvailable(true);
  Area.SetAvailable(true);
  Area.SetAvailable(false);
  EXPECT_EQ(Log, (Strings{"area on", "area off"}));
  EXPECT_THAT(Area.Requests, IsEmpty());
}

TEST_F(WinTaskbar, OtherMessagesGetTheDefaultHandling) {
  Area.DefaultResult = 77;
  EXPECT_EQ(Area.Send(5, 1, 2), 77);
  ASSERT_THAT(Area.CallTexts(), ElementsAre("default 5 1 2"));
  EXPECT_EQ(Area.Calls[0].Target, reinterpret_cast<const void*>(Bar->IconData().Wnd));
  EXPECT_EQ(Area.SendMouse(513), 0);
}

// The base class dispatches every mouse message to its replaceable operations.
class PlainTaskbar : public TCustomWinTaskbar {
 public:
  PlainTaskbar(vcl::TComponent* owner, TNotifyArea* area, Strings& log)
      : TCustomWinTaskbar(owner, area) {
    auto button = [&log](const char* what) {
      return [&log, what](vcl::TComponent*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
        log.push_back(std::string(what) + " " + std::to_string(static_cast<int>(b)) + " " +
                      std::to_string(s) + " " + std::to_string(x) + " " + std::to_string(y));
      };
    };
    SetOnMouseDown(button("down"));
    SetOnMouseUp(button("up"));
    SetOnMouseMove([&log](vcl::TComponent*, vcl::TShiftState, int x, int y) {
      log.push_back("move " + std::to_string(x) + " " + std::to_string(y));
    });
    SetOnDblClick([&log](vcl::TComponent*) { log.push_back("dbl"); });
  }
};

TEST(CustomWinTaskbar, DispatchTable) {
  TFakeNotifyArea area;
  vcl::TForm form(nullptr);
  Strings log;
  new PlainTaskbar(&form, &area, log);
  area.SetCursorPos(10, 20);
  for (TLParam m = 510; m <= 522; ++m) area.SendMouse(m);
  EXPECT_EQ(log, (Strings{"move 10 20", "down 0 0 10 20", "up 0 0 10 20", "dbl", "down 1 0 10 20",
                          "up 1 0 10 20", "dbl", "down 2 0 10 20", "up 2 0 10 20", "dbl"}));
  EXPECT_THAT(area.Calls, IsEmpty());  // the base brings nothing forward
}

}  // namespace

#pragma once
// A notification area that only records: every icon request with a copy of
// its record, and every window service call in order. A test plays the
// desktop by sending messages to the hidden windows and placing the cursor.
#include <map>
#include <string>
#include <vector>

#include "platform/tray/NotifyArea.h"

namespace platform::tray {

class TFakeNotifyArea : public TNotifyArea {
 public:
  struct TRequest {
    TNotifyIconMessage Message;
    TNotifyIconData Data;  // as it was when the request was made
    bool HasPicture;       // the picture passed with it was not empty
    std::string Tip() const;  // Data.szTip up to its zero byte
  };
  // A window service call: "foreground", "popup X Y", "post MSG W L",
  // "default MSG W L"; Target is the window or menu it concerns.
  struct TCall {
    std::string Text;
    const void* Target;
  };

  std::vector<TRequest> Requests;
  std::vector<TCall> Calls;
  // What the next ShellNotifyIcon returns.
  bool Accept = true;
  // What DefWindowProc returns.
  TLResult DefaultResult = 0;
  // Runs inside TrackPopupMenu, as a user choosing an item would.
  std::function<void(vcl::TPopupMenu& Menu)> OnPopup;
  // The menu each window gave with SetMenu.
  std::map<TWindowHandle, vcl::TPopupMenu*> Menus;

  // The cursor position GetCursorPos reports.
  void SetCursorPos(int X, int Y) { FCursor = vcl::TPoint(X, Y); }
  // Sends a message to a hidden window (the only one when Wnd is 0) and returns its result.
  TLResult Send(unsigned Msg, TWParam WParam, TLParam LParam, TWindowHandle Wnd = 0);
  // The notification area's callback: message 1147 carrying the mouse message.
  TLResult SendMouse(TLParam MouseMessage) { return Send(1147, 0, MouseMessage); }
  int WindowCount() const { return static_cast<int>(FWindows.size()); }
  // Requests kinds in order, e.g. {NIM_DELETE, NIM_ADD}.
  std::vector<TNotifyIconMessage> Messages() const;
  std::vector<std::string> CallTexts() const;
  void Clear() { Requests.clear(); Calls.clear(); }
  // The desktop gains or loses its notification area: the windows are told
  // when that is a change.
  void SetAvailable(bool Value);

  TWindowHandle AllocateHWnd(TWndMethod Proc) override;
  void DeallocateHWnd(TWindowHandle Wnd) override;
  TLResult DefWindowProc(TWindowHandle Wnd, unsigned Msg, TWParam WParam, TLParam LParam) override;
  bool ShellNotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data,
                       const vcl::TIcon& Picture) override;
  vcl::TPoint GetCursorPos() override { return FCursor; }
  void SetForegroundWindow(vcl::HWND Window) override;
  void PostMessage(vcl::HWND Window, unsigned Msg, TWParam WParam, TLParam LParam) override;
  void TrackPopupMenu(vcl::TPopupMenu& Menu, int X, int Y) override;
  bool Available() const override { return FAvailable; }
  void SetOnAvailableChange(TWindowHandle Wnd, std::function<void()> Handler) override;
  void SetMenu(TWindowHandle Wnd, vcl::TPopupMenu* Menu) override;
  // Records the notification in Balloons.
  bool ShowBalloon(const TNotifyIconData& Data, const std::string& Title,
                   const std::string& Text) override {
    Balloons.push_back({Data.Wnd, Title, Text});
    return true;
  }
  struct TBalloon {
    TWindowHandle Wnd;
    std::string Title, Text;
  };
  std::vector<TBalloon> Balloons;

 private:
  bool FAvailable = true;
  std::map<TWindowHandle, std::function<void()>> FOnAvailableChange;
  std::map<TWindowHandle, TWndMethod> FWindows;
  TWindowHandle FNextWindow = 0x100;
  vcl::TPoint FCursor;
};

}  // namespace platform::tray

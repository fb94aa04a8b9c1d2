#pragma once
// The notification area as the tray icon component sees it: one request call
// that adds, modifies or deletes an icon described by a notify-icon record, a
// hidden window that receives the icon's callback message, and the few window
// services a tray menu needs (cursor position, foreground, posting, popup).
// Kept this narrow so the component runs against a recording fake in tests
// and against the real desktop tray in the program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Forms.h"

#if defined(_WIN32)
// On Windows the message numbers and flags below are the system's own, with
// the same values. The area's operations keep their Win32 names, which the
// headers would otherwise turn into their wide forms, and the request kinds
// are the enumeration's.
#include <windows.h>
#include <shellapi.h>
#undef DefWindowProc
#undef PostMessage
#undef NIM_ADD
#undef NIM_MODIFY
#undef NIM_DELETE
#endif

namespace vcl {
class TPopupMenu;
}

namespace platform::tray {

// A hidden window; 0 is no window.
using TWindowHandle = std::uintptr_t;
// An icon as the record names it; 0 means the icon is not in the notification area.
using TIconHandle = std::uint64_t;
using TWParam = std::uintptr_t;
using TLParam = std::intptr_t;
using TLResult = std::intptr_t;

#if !defined(_WIN32)
// Window message numbers the tray speaks.
constexpr unsigned WM_MOUSEMOVE = 512;
constexpr unsigned WM_LBUTTONDOWN = 513;
constexpr unsigned WM_LBUTTONUP = 514;
constexpr unsigned WM_LBUTTONDBLCLK = 515;
constexpr unsigned WM_RBUTTONDOWN = 516;
constexpr unsigned WM_RBUTTONUP = 517;
constexpr unsigned WM_RBUTTONDBLCLK = 518;
constexpr unsigned WM_MBUTTONDOWN = 519;
constexpr unsigned WM_MBUTTONUP = 520;
constexpr unsigned WM_MBUTTONDBLCLK = 521;
constexpr unsigned WM_USER = 1024;
#endif

// What a request asks of the notification area.
enum class TNotifyIconMessage : unsigned { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };

#if !defined(_WIN32)
constexpr unsigned NIF_MESSAGE = 1;
constexpr unsigned NIF_ICON = 2;
constexpr unsigned NIF_TIP = 4;
#endif

// The notify-icon record in its 88-byte form with a 64-byte tip; cbSize
// carries 88 to say which form it is, whatever the handles' width here.
constexpr std::uint32_t NotifyIconDataSize = 88;
constexpr std::size_t NotifyIconTipSize = 64;

struct TNotifyIconData {
  std::uint32_t cbSize = 0;
  TWindowHandle Wnd = 0;             // the window that receives the callback
  std::uint32_t uID = 0;             // the icon's id within that window
  std::uint32_t uFlags = 0;          // NIF_* members that count
  std::uint32_t uCallbackMessage = 0;
  TIconHandle hIcon = 0;
  char szTip[NotifyIconTipSize] = {};  // Windows-1250 bytes, zero-terminated
};

// One message to a window, with room for its result.
struct TMessage {
  unsigned Msg = 0;
  TWParam WParam = 0;
  TLParam LParam = 0;
  TLResult Result = 0;
};

// The message procedure of a hidden window.
using TWndMethod = std::function<void(TMessage& Message)>;

class TNotifyArea {
 public:
  virtual ~TNotifyArea() = default;

  // A hidden window whose messages go to Proc; it lives until DeallocateHWnd.
  virtual TWindowHandle AllocateHWnd(TWndMethod Proc) = 0;
  virtual void DeallocateHWnd(TWindowHandle Wnd) = 0;
  // The platform's handling of a message nobody else handles.
  virtual TLResult DefWindowProc(TWindowHandle Wnd, unsigned Msg, TWParam WParam,
                                 TLParam LParam) = 0;

  // Adds, modifies or deletes the icon (Data.Wnd, Data.uID). Picture is what
  // Data.hIcon stands for; the tip is Data.szTip. Mouse activity on the icon
  // arrives at Data.Wnd as Data.uCallbackMessage with the mouse message in
  // lParam. False when the request was refused.
  virtual bool ShellNotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data,
                               const vcl::TIcon& Picture) = 0;

  // The cursor position in screen coordinates.
  virtual vcl::TPoint GetCursorPos() = 0;
  virtual void SetForegroundWindow(vcl::HWND Window) = 0;
  // Queues the message for the window; it is handled after the current event.
  virtual void PostMessage(vcl::HWND Window, unsigned Msg, TWParam WParam, TLParam LParam) = 0;
  // Shows the menu at the screen point and returns when it has closed.
  virtual void TrackPopupMenu(vcl::TPopupMenu& Menu, int X, int Y) = 0;

  // Whether the desktop has a notification area now. An icon added while it
  // has none is kept and shows once one appears.
  virtual bool Available() const = 0;
  // Handler runs after Available() has changed, until Wnd is deallocated.
  virtual void SetOnAvailableChange(TWindowHandle Wnd, std::function<void()> Handler) = 0;
  // The menu of Wnd's icons, for desktops that draw the tray menu themselves
  // (StatusNotifierItem hosts): there a right click shows its items without
  // any press reaching Wnd, and choosing one clicks it. Null for none.
  virtual void SetMenu(TWindowHandle Wnd, vcl::TPopupMenu* Menu) = 0;
  // A notification beside the icon (Data.Wnd, Data.uID), Windows-1250 texts;
  // returns at once. False when it cannot be shown at all.
  virtual bool ShowBalloon(const TNotifyIconData& Data, const std::string& Title,
                           const std::string& Text) {
    (void)Data, (void)Title, (void)Text;
    return false;
  }
  // As ShowBalloon, with one action the user may choose: the button
  // ActionLabel (or a click) on the desktop's notification where its service
  // offers actions, a click on the icon's own balloon. OnAction runs from the
  // event loop, at most once.
  virtual bool ShowBalloonWithAction(const TNotifyIconData& Data, const std::string& Title,
                                     const std::string& Text, const std::string& ActionLabel,
                                     std::function<void()> OnAction) {
    (void)ActionLabel, (void)OnAction;
    return ShowBalloon(Data, Title, Text);
  }
};

// The desktop's own notification area: Qt's tray icon on Linux, Shell_NotifyIconW on Windows.
std::unique_ptr<TNotifyArea> MakeNotifyArea();

}  // namespace platform::tray

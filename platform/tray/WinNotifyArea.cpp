// The notification area of Windows: Shell_NotifyIconW from hidden windows of
// the program's own, which get the icon's callback messages. When Explorer
// starts again it broadcasts "TaskbarCreated" to every top-level window; the
// icons are added anew then, so they come back.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/text/Win1250.h"
#include "platform/tray/NotifyArea.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Menus.h"

namespace platform::tray {

namespace {

constexpr wchar_t kTrayClass[] = L"VantrelixTrayWindow";

template <std::size_t N>
void CopyWide(wchar_t (&To)[N], const std::string& Text) {
  const std::wstring wide = platform::WideFromWin1250(Text);
  const std::size_t n = std::min(wide.size(), N - 1);
  std::copy_n(wide.begin(), n, To);
  To[n] = L'\0';
}

NOTIFYICONDATAW Record(const TNotifyIconData& Data) {
  NOTIFYICONDATAW record{};
  record.cbSize = sizeof record;
  record.hWnd = reinterpret_cast<HWND>(Data.Wnd);
  record.uID = Data.uID;
  return record;
}

class TWinNotifyArea : public TNotifyArea {
 public:
  TWinNotifyArea() : FTaskbarCreated(RegisterWindowMessageW(L"TaskbarCreated")) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTrayClass;
    RegisterClassW(&wc);
  }

  ~TWinNotifyArea() override {
    for (const auto& [window, _] : FWindows) DestroyWindow(reinterpret_cast<HWND>(window));
  }

  TWindowHandle AllocateHWnd(TWndMethod Method) override {
    // A top-level window (never shown): a message-only one would not hear
    // the TaskbarCreated broadcast.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FWindows[Handle(window)].Method = std::move(Method);
    return Handle(window);
  }

  void DeallocateHWnd(TWindowHandle Wnd) override {
    FWindows.erase(Wnd);
    DestroyWindow(reinterpret_cast<HWND>(Wnd));
  }

  TLResult DefWindowProc(TWindowHandle Wnd, unsigned Msg, TWParam WParam, TLParam LParam) override {
    return DefWindowProcW(reinterpret_cast<HWND>(Wnd), Msg, WParam, LParam);
  }

  bool ShellNotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data,
                       const vcl::TIcon& Picture) override {
    NOTIFYICONDATAW record = Record(Data);
    record.uFlags = Data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
    record.uCallbackMessage = Data.uCallbackMessage;
    record.hIcon = Picture.Handle();
    CopyWide(record.szTip, std::string(Data.szTip));
    TWindow* window = Find(Data.Wnd);
    if (window) {
      // Kept, with the picture that stands behind the handle, for TaskbarCreated.
      if (Message == TNotifyIconMessage::NIM_DELETE)
        window->Icons.erase(Data.uID);
      else
        window->Icons[Data.uID] = {Data, Picture};
    }
    return Shell_NotifyIconW(static_cast<DWORD>(Message), &record);
  }

  vcl::TPoint GetCursorPos() override {
    POINT point{};
    ::GetCursorPos(&point);
    return {point.x, point.y};
  }

  void SetForegroundWindow(vcl::HWND Window) override { ::SetForegroundWindow(Window); }

  void PostMessage(vcl::HWND Window, unsigned Msg, TWParam WParam, TLParam LParam) override {
    PostMessageW(Window, Msg, WParam, LParam);
  }

  void TrackPopupMenu(vcl::TPopupMenu& Menu, int X, int Y) override { Menu.Popup(X, Y); }

  // A Windows desktop always has its notification area; when Explorer
  // restarts, TaskbarCreated brings the icons back.
  bool Available() const override { return true; }
  void SetOnAvailableChange(TWindowHandle, std::function<void()>) override {}
  // Windows draws no menu of its own for an icon: the click opens ours.
  void SetMenu(TWindowHandle, vcl::TPopupMenu*) override {}

  bool ShowBalloon(const TNotifyIconData& Data, const std::string& Title, const std::string& Text) override {
    NOTIFYICONDATAW record = Record(Data);
    record.uFlags = NIF_INFO;
    record.dwInfoFlags = NIIF_WARNING;
    CopyWide(record.szInfoTitle, Title);
    CopyWide(record.szInfo, Text);
    if (TWindow* window = Find(Data.Wnd)) window->BalloonAction = nullptr;
    return Shell_NotifyIconW(static_cast<DWORD>(TNotifyIconMessage::NIM_MODIFY), &record);
  }

  bool ShowBalloonWithAction(const TNotifyIconData& Data, const std::string& Title, const std::string& Text,
                             const std::string&, std::function<void()> OnAction) override {
    if (!ShowBalloon(Data, Title, Text)) return false;
    // A click on the balloon chooses the action.
    if (TWindow* window = Find(Data.Wnd)) {
      window->BalloonAction = std::move(OnAction);
      window->BalloonMessage = Data.uCallbackMessage;
    }
    return true;
  }

 private:
  struct TIcon {
    TNotifyIconData Data;
    vcl::TIcon Picture;
  };
  struct TWindow {
    TWndMethod Method;
    std::map<std::uint32_t, TIcon> Icons;
    std::function<void()> BalloonAction;
    unsigned BalloonMessage = 0;
  };

  static TWindowHandle Handle(HWND Window) { return reinterpret_cast<TWindowHandle>(Window); }

  TWindow* Find(TWindowHandle Wnd) {
    const auto it = FWindows.find(Wnd);
    return it == FWindows.end() ? nullptr : &it->second;
  }

  LRESULT Receive(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    TWindow* window = Find(Handle(Wnd));
    if (!window) return DefWindowProcW(Wnd, Msg, W, L);
    if (Msg == FTaskbarCreated) {
      for (auto& [id, icon] : window->Icons)
        ShellNotifyIcon(TNotifyIconMessage::NIM_ADD, icon.Data, icon.Picture);
      return 0;
    }
    if (window->BalloonMessage && Msg == window->BalloonMessage) {
      switch (LOWORD(L)) {
        case NIN_BALLOONUSERCLICK:
          if (auto action = std::exchange(window->BalloonAction, nullptr)) action();
          return 0;
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONHIDE:
          window->BalloonAction = nullptr;
          return 0;
        default:
          break;
      }
    }
    TMessage message{Msg, W, L, 0};
    // A copy: the method may deallocate its own window.
    const TWndMethod method = window->Method;
    try {
      method(message);
    } catch (...) {
      if (Application) Application->HandleException(std::current_exception());
    }
    return message.Result;
  }

  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    auto* area = reinterpret_cast<TWinNotifyArea*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    return area ? area->Receive(Wnd, Msg, W, L) : DefWindowProcW(Wnd, Msg, W, L);
  }

  const UINT FTaskbarCreated;
  std::map<TWindowHandle, TWindow> FWindows;
};

}  // namespace

std::unique_ptr<TNotifyArea> MakeNotifyArea() { return std::make_unique<TWinNotifyArea>(); }

}  // namespace platform::tray

#include "wtaskbar/WTaskBar.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

using namespace platform::tray;

namespace {

// The owner's window, or std::bad_cast when the owner is not a form.
vcl::HWND FormHandle(vcl::TComponent* AOwner) {
  if (!AOwner) throw std::bad_cast();
  return dynamic_cast<vcl::TForm&>(*AOwner).Handle();
}

// The tip holds at most 63 characters and always its zero byte.
void CopyTip(char (&Tip)[NotifyIconTipSize], const std::string& Text) {
  const std::size_t n = std::min(Text.size(), NotifyIconTipSize - 1);
  std::memcpy(Tip, Text.data(), n);
  std::memset(Tip + n, 0, NotifyIconTipSize - n);
}

}  // namespace

TCustomWinTaskbar::TCustomWinTaskbar(vcl::TComponent* AOwner, TNotifyArea* Area)
    : vcl::TComponent(AOwner) {
  FOwnerHandle = FormHandle(AOwner);
  if (!Area) {
    FOwnedArea = MakeNotifyArea();
    Area = FOwnedArea.get();
  }
  FArea = Area;
  FWindowHandle = FArea->AllocateHWnd([this](TMessage& Message) { WndProc(Message); });
  FArea->SetOnAvailableChange(FWindowHandle, [this] {
    if (auto handler = FOnNotifyAreaChange) handler(this);
  });
  FIconData.cbSize = NotifyIconDataSize;
  FIconData.Wnd = FWindowHandle;
  FIconData.uID = 0;
  FIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  FIconData.uCallbackMessage = WM_TRAYICON;
  FIconData.hIcon = 0;
  CopyTip(FIconData.szTip, FHint);
}

TCustomWinTaskbar::~TCustomWinTaskbar() {
  SetShowIcon(false);
  FIcon = vcl::TIcon();
  FArea->DeallocateHWnd(FWindowHandle);
  FWindowHandle = 0;
}

bool TCustomWinTaskbar::ShowBalloon(const std::string& Title, const std::string& Text) {
  return FArea->ShowBalloon(FIconData, Title, Text);
}

bool TCustomWinTaskbar::ShowBalloon(const std::string& Title, const std::string& Text,
                                    const std::string& ActionLabel, std::function<void()> OnAction) {
  return FArea->ShowBalloonWithAction(FIconData, Title, Text, ActionLabel, std::move(OnAction));
}

void TCustomWinTaskbar::Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) {
  vcl::TComponent::Notification(AComponent, Operation);
  if (Operation == vcl::TOperation::opRemove && FPopUpMenu &&
      AComponent == static_cast<vcl::TComponent*>(FPopUpMenu))
    SetPopUpMenu(nullptr);
}

void TCustomWinTaskbar::SetPopUpMenu(vcl::TPopupMenu* Value) {
  FPopUpMenu = Value;
  FArea->SetMenu(FWindowHandle, Value);
}

void TCustomWinTaskbar::SetHint(const std::string& Value) {
  if (Value != FHint) {
    CopyTip(FIconData.szTip, Value);
    UpdateIcon();
  }
  FHint = Value;
}

void TCustomWinTaskbar::SetIcon(const vcl::TIcon& Value) {
  FIcon = Value;
  FIconData.hIcon = 0;
  // Any non-zero handle makes the next update a modify request.
  if (FShowIcon && !Value.isNull()) FIconData.hIcon = static_cast<TIconHandle>(FIcon.cacheKey());
  UpdateIcon();
}

void TCustomWinTaskbar::SetShowIcon(bool Value) {
  FShowIcon = Value;
  UpdateIcon();
}

void TCustomWinTaskbar::UpdateIcon() {
  if (FShowIcon && !FIcon.isNull()) {
    const bool present = FIconData.hIcon != 0;
    FIconData.hIcon = static_cast<TIconHandle>(FIcon.cacheKey());
    FArea->ShellNotifyIcon(present ? TNotifyIconMessage::NIM_MODIFY : TNotifyIconMessage::NIM_ADD,
                           FIconData, FIcon);
  } else {
    FIconData.hIcon = 0;
    FArea->ShellNotifyIcon(TNotifyIconMessage::NIM_DELETE, FIconData, FIcon);
  }
}

void TCustomWinTaskbar::DblClick() {
  if (auto handler = FOnDblClick) handler(this);
}

void TCustomWinTaskbar::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  if (auto handler = FOnMouseDown) handler(this, Button, Shift, X, Y);
}

void TCustomWinTaskbar::MouseMove(vcl::TShiftState Shift, int X, int Y) {
  if (auto handler = FOnMouseMove) handler(this, Shift, X, Y);
}

void TCustomWinTaskbar::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  if (auto handler = FOnMouseUp) handler(this, Button, Shift, X, Y);
}

void TCustomWinTaskbar::ShowPopup(int X, int Y) {
  if (!FPopUpMenu) return;
  FArea->SetForegroundWindow(FOwnerHandle);
  FArea->TrackPopupMenu(*FPopUpMenu, X, Y);
  FArea->PostMessage(FOwnerHandle, WM_USER, 0, 0);
}

void TCustomWinTaskbar::WndProc(TMessage& Message) {
  const vcl::TPoint cursor = FArea->GetCursorPos();
  if (Message.Msg != WM_TRAYICON) {
    Message.Result =
        FArea->DefWindowProc(FWindowHandle, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  const int x = cursor.x(), y = cursor.y();
  constexpr vcl::TShiftState none = 0;
  using enum vcl::TMouseButton;
  switch (Message.LParam) {
    case WM_MOUSEMOVE: MouseMove(none, x, y); break;
    case WM_LBUTTONDOWN: MouseDown(mbLeft, none, x, y); break;
    case WM_LBUTTONUP: MouseUp(mbLeft, none, x, y); break;
    case WM_RBUTTONDOWN: MouseDown(mbRight, none, x, y); break;
    case WM_RBUTTONUP: MouseUp(mbRight, none, x, y); break;
    case WM_MBUTTONDOWN: MouseDown(mbMiddle, none, x, y); break;
    case WM_MBUTTONUP: MouseUp(mbMiddle, none, x, y); break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: DblClick(); break;
    default: break;
  }
}

void TWinTaskbar::DblClick() {
  // A copy: the handler may replace its own event.
  const vcl::TNotifyEvent handler = OnDblClick();
  if (!handler) return;
  FDblClicked = true;
  Area().SetForegroundWindow(OwnerHandle());
  handler(this);
}

void TWinTaskbar::MouseDown(vcl::TMouseButton Button, vcl::TShiftState, int X, int Y) {
  if (Button == vcl::TMouseButton::mbRight) ShowPopup(X, Y);
}

void TWinTaskbar::MouseUp(vcl::TMouseButton Button, vcl::TShiftState, int, int) {
  if (Button != vcl::TMouseButton::mbLeft) return;
  if (FDblClicked)
    FDblClicked = false;
  else
    Click();
}

void TWinTaskbar::Click() {
  const vcl::TNotifyEvent handler = FOnClick;
  if (!handler) return;
  Area().SetForegroundWindow(OwnerHandle());
  handler(this);
}

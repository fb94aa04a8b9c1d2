#include "platform/tray/FakeNotifyArea.h"

#include <cstring>
#include <stdexcept>

#include "platform/vcl/Menus.h"

namespace platform::tray {

namespace {

std::string Numbers(unsigned Msg, TWParam WParam, TLParam LParam) {
  return std::to_string(Msg) + " " + std::to_string(WParam) + " " + std::to_string(LParam);
}

}  // namespace

std::string TFakeNotifyArea::TRequest::Tip() const {
  return std::string(Data.szTip, strnlen(Data.szTip, sizeof Data.szTip));
}

TLResult TFakeNotifyArea::Send(unsigned Msg, TWParam WParam, TLParam LParam, TWindowHandle Wnd) {
  if (Wnd == 0 && FWindows.size() == 1) Wnd = FWindows.begin()->first;
  auto it = FWindows.find(Wnd);
  if (it == FWindows.end()) throw std::logic_error("no such hidden window");
  TMessage message{Msg, WParam, LParam, 0};
  const TWndMethod proc = it->second;  // the window may go while it handles the message
  proc(message);
  return message.Result;
}

std::vector<TNotifyIconMessage> TFakeNotifyArea::Messages() const {
  std::vector<TNotifyIconMessage> out;
  for (const TRequest& r : Requests) out.push_back(r.Message);
  return out;
}

std::vector<std::string> TFakeNotifyArea::CallTexts() const {
  std::vector<std::string> out;
  for (const TCall& c : Calls) out.push_back(c.Text);
  return out;
}

TWindowHandle TFakeNotifyArea::AllocateHWnd(TWndMethod Proc) {
  const TWindowHandle wnd = FNextWindow++;
  FWindows.emplace(wnd, std::move(Proc));
  return wnd;
}

void TFakeNotifyArea::DeallocateHWnd(TWindowHandle Wnd) {
  FWindows.erase(Wnd);
  FOnAvailableChange.erase(Wnd);
  Menus.erase(Wnd);
}

void TFakeNotifyArea::SetAvailable(bool Value) {
  if (Value == FAvailable) return;
  FAvailable = Value;
  // A copy: a handler may deallocate its window.
  const auto handlers = FOnAvailableChange;
  for (const auto& [wnd, handler] : handlers)
    if (FOnAvailableChange.contains(wnd)) handler();
}

void TFakeNotifyArea::SetOnAvailableChange(TWindowHandle Wnd, std::function<void()> Handler) {
  FOnAvailableChange[Wnd] = std::move(Handler);
}

void TFakeNotifyArea::SetMenu(TWindowHandle Wnd, vcl::TPopupMenu* Menu) { Menus[Wnd] = Menu; }

TLResult TFakeNotifyArea::DefWindowProc(TWindowHandle Wnd, unsigned Msg, TWParam WParam,
                                        TLParam LParam) {
  Calls.push_back({"default " + Numbers(Msg, WParam, LParam), reinterpret_cast<const void*>(Wnd)});
  return DefaultResult;
}

bool TFakeNotifyArea::ShellNotifyIcon(TNotifyIconMessage Message, const TNotifyIconData& Data,
                                      const vcl::TIcon& Picture) {
  Requests.push_back({Message, Data, !Picture.isNull()});
  return Accept;
}

void TFakeNotifyArea::SetForegroundWindow(vcl::HWND Window) {
  Calls.push_back({"foreground", Window});
}

void TFakeNotifyArea::PostMessage(vcl::HWND Window, unsigned Msg, TWParam WParam, TLParam LParam) {
  Calls.push_back({"post " + Numbers(Msg, WParam, LParam), Window});
}

void TFakeNotifyArea::TrackPopupMenu(vcl::TPopupMenu& Menu, int X, int Y) {
  Calls.push_back({"popup " + std::to_string(X) + " " + std::to_string(Y), &Menu});
  if (OnPopup) OnPopup(Menu);
}

}  // namespace platform::tray

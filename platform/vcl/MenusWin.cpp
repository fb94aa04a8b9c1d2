#include "platform/vcl/Menus.h"

#include <windows.h>

#include <vector>

#include "platform/WinWindow.h"
#include "platform/text/Win1250.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/WinForms.h"

namespace vcl {

// A Win32 menu has no hidden items: the items are kept here and each showing
// makes the menu of the visible ones, whose ids are their positions plus one.
class TPopupMenu::TItems {
 public:
  struct TItem {
    std::string Caption, Hint;
    bool Visible;
    TNotifyEvent OnClick;
  };
  std::vector<TItem> Items;
  HMENU Shown = nullptr;
};

namespace {

HWND MenuOwner() {
  // Top-level: a message-only window cannot be in front.
  static const HWND window =
      platform::MakeHiddenWindow(L"VantrelixMenuOwner", DefWindowProcW, nullptr, WS_EX_TOOLWINDOW);
  return window;
}

}  // namespace

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(std::make_unique<TItems>()) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Add(const std::string& Caption, TNotifyEvent OnClick, const std::string& Hint,
                     bool Visible) {
  FItems->Items.push_back({Caption, Hint, Visible, std::move(OnClick)});
}

int TPopupMenu::Count() const { return static_cast<int>(FItems->Items.size()); }

std::string TPopupMenu::Caption(int Index) const { return FItems->Items.at(static_cast<size_t>(Index)).Caption; }

bool TPopupMenu::Visible(int Index) const { return FItems->Items.at(static_cast<size_t>(Index)).Visible; }

void TPopupMenu::SetVisible(int Index, bool Value) { FItems->Items.at(static_cast<size_t>(Index)).Visible = Value; }

void TPopupMenu::Click(int Index) {
  // A copy: the click may change the menu.
  const TNotifyEvent handler = FItems->Items.at(static_cast<size_t>(Index)).OnClick;
  if (handler) handler(this);
}

void TPopupMenu::Popup(int X, int Y) {
  HMENU menu = CreatePopupMenu();
  for (std::size_t i = 0; i < FItems->Items.size(); ++i) {
    const TItems::TItem& item = FItems->Items[i];
    if (!item.Visible) continue;
    if (item.Caption == "-")
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuW(menu, MF_STRING, i + 1, platform::WideFromWin1250(item.Caption).c_str());
  }
  // The menu's owner must be in front for the menu to close when the user
  // clicks elsewhere: a hidden window of its own, so no form is raised.
  const HWND owner = MenuOwner();
  SetForegroundWindow(owner);
  FItems->Shown = menu;
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, X, Y, 0, owner, nullptr);
  FItems->Shown = nullptr;
  DestroyMenu(menu);
  PostMessageW(owner, WM_NULL, 0, 0);
  if (chosen > 0) Click(chosen - 1);
}

HMENU TPopupMenu::Handle() const { return FItems->Shown; }

}  // namespace vcl

#pragma once
// Tray icon components: TCustomWinTaskbar owns one icon in the notification
// area with its tooltip, turns the icon's mouse notifications into mouse and
// double-click operations and can show a popup menu at the cursor;
// TWinTaskbar publishes the properties and gives the tray its usual feel
// (left release clicks, double click, right press opens the menu).
#include <functional>
#include <memory>
#include <string>

#include "platform/tray/NotifyArea.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

// The message the notification area sends to the hidden window.
constexpr unsigned WM_TRAYICON = 1024 + 123;  // WM_USER + 123

class TCustomWinTaskbar : public vcl::TComponent {
 public:
  // AOwner must be a form (std::bad_cast otherwise, and without an owner).
  // Area is the notification area to use; the desktop's own when null.
  // A given Area is not owned and must outlive the component.
  explicit TCustomWinTaskbar(vcl::TComponent* AOwner, platform::tray::TNotifyArea* Area = nullptr);
  // Removes the icon from the notification area, then the hidden window.
  ~TCustomWinTaskbar() override;

  void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

  // Mouse events of the base operations; TWinTaskbar's own operations do not call them.
  const vcl::TMouseEvent& OnMouseDown() const { return FOnMouseDown; }
  void SetOnMouseDown(vcl::TMouseEvent Value) { FOnMouseDown = std::move(Value); }
  const vcl::TMouseMoveEvent& OnMouseMove() const { return FOnMouseMove; }
  void SetOnMouseMove(vcl::TMouseMoveEvent Value) { FOnMouseMove = std::move(Value); }
  const vcl::TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
  void SetOnMouseUp(vcl::TMouseEvent Value) { FOnMouseUp = std::move(Value); }

  // A notification beside the icon, through the desktop's notification
  // service where there is one; Windows-1250 texts. False when it cannot be shown.
  bool ShowBalloon(const std::string& Title, const std::string& Text);
  // The same with one action the user may choose on it (see
  // TNotifyArea::ShowBalloonWithAction); OnAction runs at most once.
  bool ShowBalloon(const std::string& Title, const std::string& Text, const std::string& ActionLabel,
                   std::function<void()> OnAction);

  // What every request to the notification area carries.
  const platform::tray::TNotifyIconData& IconData() const { return FIconData; }

  // Whether the desktop has a notification area to show the icon in now.
  bool NotifyAreaAvailable() const { return FArea->Available(); }
  // Called when the desktop gains or loses its notification area.
  const vcl::TNotifyEvent& OnNotifyAreaChange() const { return FOnNotifyAreaChange; }
  void SetOnNotifyAreaChange(vcl::TNotifyEvent Value) { FOnNotifyAreaChange = std::move(Value); }

 protected:
  // The properties a descendant publishes.
  const std::string& Hint() const { return FHint; }
  // Changes the tooltip at once (its first 63 characters) when the text differs.
  void SetHint(const std::string& Value);
  // The owned icon itself; changing it in place reaches the tray at the next UpdateIcon.
  vcl::TIcon& Icon() { return FIcon; }
  // Copies Value (a null icon empties Icon) and updates the tray.
  void SetIcon(const vcl::TIcon& Value);
  bool ShowIcon() const { return FShowIcon; }
  void SetShowIcon(bool Value);
  const vcl::TNotifyEvent& OnDblClick() const { return FOnDblClick; }
  void SetOnDblClick(vcl::TNotifyEvent Value) { FOnDblClick = std::move(Value); }
  // Not owned; forgotten when the menu is removed from the shared owner. The
  // notification area gets it too, for desktops that draw the menu themselves.
  vcl::TPopupMenu* PopUpMenu() const { return FPopUpMenu; }
  void SetPopUpMenu(vcl::TPopupMenu* Value);

  // Replaceable operations the icon's mouse messages are dispatched to.
  virtual void DblClick();
  virtual void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  virtual void MouseMove(vcl::TShiftState Shift, int X, int Y);
  virtual void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);

  // Shows PopUpMenu at the screen point (when set) in front of the owner form,
  // then posts WM_USER to the form.
  void ShowPopup(int X, int Y);
  // Adds, modifies or deletes the icon to match ShowIcon and Icon.
  void UpdateIcon();

  platform::tray::TNotifyArea& Area() const { return *FArea; }
  vcl::HWND OwnerHandle() const { return FOwnerHandle; }

 private:
  void WndProc(platform::tray::TMessage& Message);

  std::unique_ptr<platform::tray::TNotifyArea> FOwnedArea;  // when none was given
  platform::tray::TNotifyArea* FArea = nullptr;

  std::string FHint;
  vcl::TIcon FIcon;
  platform::tray::TNotifyIconData FIconData;
  vcl::TNotifyEvent FOnDblClick;
  vcl::TMouseEvent FOnMouseDown;
  vcl::TMouseMoveEvent FOnMouseMove;
  vcl::TMouseEvent FOnMouseUp;
  vcl::TNotifyEvent FOnNotifyAreaChange;
  vcl::HWND FOwnerHandle = nullptr;
  vcl::TPopupMenu* FPopUpMenu = nullptr;
  bool FShowIcon = false;
  platform::tray::TWindowHandle FWindowHandle = 0;
};

class TWinTaskbar : public TCustomWinTaskbar {
 public:
  using TCustomWinTaskbar::TCustomWinTaskbar;

  using TCustomWinTaskbar::Hint;
  using TCustomWinTaskbar::SetHint;
  using TCustomWinTaskbar::Icon;
  using TCustomWinTaskbar::SetIcon;
  const vcl::TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(vcl::TNotifyEvent Value) { FOnClick = std::move(Value); }
  using TCustomWinTaskbar::OnDblClick;
  using TCustomWinTaskbar::SetOnDblClick;
  using TCustomWinTaskbar::PopUpMenu;
  using TCustomWinTaskbar::SetPopUpMenu;
  using TCustomWinTaskbar::ShowIcon;
  using TCustomWinTaskbar::SetShowIcon;

 protected:
  // A double click (when OnDblClick is set) marks the next left release as its end.
  void DblClick() override;
  // The right button opens the popup menu.
  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  // A left release clicks, unless it ends a double click.
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void Click();

 private:
  vcl::TNotifyEvent FOnClick;
  bool FDblClicked = false;
};

#pragma once
// A popup menu: items addressed by their position, shown at a screen point.
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"

#if defined(_WIN32)
struct HMENU__;
#else
class QMenu;
#endif

namespace vcl {

#if defined(_WIN32)
using HMENU = HMENU__*;
#else
using HMENU = QMenu*;
#endif

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;

  // Appends an item; its click calls OnClick (when set) with the menu as
  // sender. The caption "-" makes a separator. The hint is kept, not shown.
  void Add(const std::string& Caption, TNotifyEvent OnClick, const std::string& Hint = {},
           bool Visible = true);
  int Count() const;
  std::string Caption(int Index) const;
  bool Visible(int Index) const;
  void SetVisible(int Index, bool Value);
  // Runs the item's click as a press would.
  void Click(int Index);

  // Shows the menu with its top left at the screen point and returns when it
  // closes (after the chosen item's click has run).
  virtual void Popup(int X, int Y);

  // The system's menu: Qt's menu on Linux; on Windows the menu of the visible
  // items, made anew for each showing (null while none is shown).
  HMENU Handle() const;

  class TItems;  // the system's menu items

 private:
  std::unique_ptr<TItems> FItems;
};

}  // namespace vcl

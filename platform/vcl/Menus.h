#pragma once
// A popup menu: items addressed by their position, shown at a screen point.
#include <QMenu>
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;

  // Appends an item; its click calls OnClick (when set) with the menu as sender.
  void Add(const std::string& Caption, TNotifyEvent OnClick);
  int Count() const;
  std::string Caption(int Index) const;
  bool Visible(int Index) const;
  void SetVisible(int Index, bool Value);
  // Runs the item's click as a press would.
  void Click(int Index);

  // Shows the menu with its top left at the screen point and returns when it
  // closes (after the chosen item's click has run).
  virtual void Popup(int X, int Y);

  QMenu* Menu() const { return FMenu.get(); }

 private:
  QAction* Item(int Index) const;
  std::unique_ptr<QMenu> FMenu;
};

}  // namespace vcl

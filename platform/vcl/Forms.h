#pragma once
// A form: a component that owns one top-level window. The window exists from
// construction on, so components created with the form as owner can take
// its handle at once.
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

class TPopupMenu;

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* AOwner);
  // The form's components go first, while the window they refer to still exists.
  ~TForm() override;

  HWND Handle() const;

  std::string Caption() const;
  void SetCaption(const std::string& Value);
  // An iconified form counts as hidden: nobody sees it.
  bool Visible() const;
  // Shows the form without making it modal, in front of the others and
  // active; an iconified form is restored first.
  void Show();
  // Hides the form; it keeps its place for the next showing.
  void Hide();
  void Close();
  // Puts a shown form in front of the others and makes it active.
  void BringToFront();

  // A tool window: a thin caption bar, no caption buttons and a client area
  // of a fixed size, in the form font ("MS Sans Serif", 11 pixels, or its
  // nearest face).
  void SetToolWindow(int ClientWidth, int ClientHeight);
  // Changes the fixed client height.
  void SetClientHeight(int ClientHeight);
  // Centres the window on its screen (before it is first shown).
  void CenterOnScreen();
  void SetIcon(const TIcon& Icon);
  // A right click on the form offers item Index of Menu, while that item is visible.
  void SetContextMenuItem(TPopupMenu* Menu, int Index);

  // The form became the active window.
  std::function<void()> OnActivate;
  // A close request from the window manager; when unset the form hides.
  std::function<void()> OnCloseRequest;
  // The window manager iconified the form (no minimise button is offered,
  // but a manager may iconify it anyway). Runs from the event loop, after the
  // state change has been handled.
  std::function<void()> OnMinimize;

  class TWindow;  // the system's window behind the form

 private:
  std::unique_ptr<TWindow> FWindow;
};

}  // namespace vcl

#pragma once
// A form: a component that owns one top-level window. The window exists from
// construction on, so components created with the form as owner can take
// its handle at once.
#include <QWidget>
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {

// A window handle is the form's top-level widget.
using HWND = QWidget*;

class TForm : public TComponent {
 public:
  // A form may bring its own window class (for its events); a plain QWidget otherwise.
  explicit TForm(TComponent* AOwner, std::unique_ptr<QWidget> Window = nullptr);
  // The form's components go first, while the window they refer to still exists.
  ~TForm() override;

  HWND Handle() const { return FWindow.get(); }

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

 private:
  std::unique_ptr<QWidget> FWindow;
};

}  // namespace vcl

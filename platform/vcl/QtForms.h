#pragma once
// What the Qt side of the framework shares inside itself: the form's window
// and the fonts.
#include <QFont>
#include <QWidget>

#include "platform/vcl/Forms.h"

namespace vcl {

// The form font ("MS Sans Serif", 11 pixels) or its nearest available face.
QFont FormFont();
// The flat buttons' small font ("Terminal", 8 pixels, bold) or its nearest.
QFont SmallFont();

// A form's top-level window: reports activation, close requests and
// iconification to the form's events.
class TForm::TWindow : public QWidget {
 public:
  explicit TWindow(TForm& Form) : FForm(Form) {}

 protected:
  bool event(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  TForm& FForm;
};

}  // namespace vcl

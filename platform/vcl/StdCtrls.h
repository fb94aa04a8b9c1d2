#pragma once
// The panel's controls: thin wrappers over Qt widgets that speak the program's
// Windows-1250 texts and carry the events the forms connect. Each wrapper
// points at a widget that its parent widget owns; the wrappers own nothing.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {

// A form's top-level window that reports activation and close requests.
class TFormWindow : public QWidget {
 public:
  std::function<void()> OnActivate;
  // A close request from the window manager; when unset the window hides.
  std::function<void()> OnCloseRequest;
  // The window manager iconified the window (minimise buttons are not
  // offered, but a manager may iconify it anyway). Runs from the event loop,
  // after the state change has been handled.
  std::function<void()> OnMinimize;

 protected:
  bool event(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
};

// Makes Window a tool window: thin caption bar, fixed client size, no caption buttons.
void MakeToolWindow(QWidget* Window, int ClientWidth, int ClientHeight);
// Centres Window on its screen (before it is first shown).
void CenterOnScreen(QWidget* Window);

// The form font ("MS Sans Serif", 11 pixels) or its nearest available face.
QFont FormFont();
// The flat buttons' small font ("Terminal", 8 pixels, bold) or its nearest.
QFont SmallFont();

// What every control has: bounds, enabled state and a hint. Hint display is
// off throughout the program, so the hint is only stored.
class TControl {
 public:
  explicit TControl(QWidget* Widget) : FWidget(Widget) {}
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  QWidget* Widget() const { return FWidget; }
  QRect BoundsRect() const { return FWidget->geometry(); }
  bool Enabled() const { return FWidget->isEnabled(); }
  void SetEnabled(bool Value) { FWidget->setEnabled(Value); }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }

 private:
  QWidget* FWidget;
  std::string FHint;
};

class TGroupBox : public TControl {
 public:
  TGroupBox(QWidget* Parent, QRect Bounds, const std::string& Caption);
  std::string Caption() const;
};

// A panel with an inner raised and an outer lowered bevel.
class TPanel : public TControl {
 public:
  TPanel(QWidget* Parent, QRect Bounds);
};

// Static text with a sunken border, keeping its stored size.
class TStaticText : public TControl {
 public:
  TStaticText(QWidget* Parent, QRect Bounds, const std::string& Caption,
              Qt::Alignment Alignment = Qt::AlignLeft);
  std::string Caption() const;

 private:
  QLabel* FLabel;
};

// A label sized to its text, or wrapping its words within a fixed width.
class TLabel : public TControl {
 public:
  TLabel(QWidget* Parent, QPoint Position, const std::string& Caption, int WrapWidth = 0);
  std::string Caption() const;
  void SetCaption(const std::string& Value);

 private:
  QLabel* FLabel;
};

// A picture stretched over its area.
class TImage : public TControl {
 public:
  TImage(QWidget* Parent, QRect Bounds, const QPixmap& Picture);
};

class TEdit : public TControl {
 public:
  TEdit(QWidget* Parent, QRect Bounds, const std::string& Text);
  std::string Text() const;
  void SetText(const std::string& Value);
  bool ReadOnly() const { return FEdit->isReadOnly(); }
  void SetReadOnly(bool Value) { FEdit->setReadOnly(Value); }
  QLineEdit* Edit() const { return FEdit; }

 private:
  QLineEdit* FEdit;
};

class TCheckBox : public TControl {
 public:
  TCheckBox(QWidget* Parent, QRect Bounds, const std::string& Caption);
  std::string Caption() const;
  bool Checked() const { return FBox->isChecked(); }
  void SetChecked(bool Value) { FBox->setChecked(Value); }

 private:
  QCheckBox* FBox;
};

// An editable drop-down combo box. A pick from the list sets the text to the
// item before OnClick runs; OnEnter and OnExit follow the keyboard focus
// moving between the form's controls. Typed text stands as typed: nothing
// completes it, and Enter adds no item; only the program changes the list.
class TComboBox : public TControl {
 public:
  TComboBox(QWidget* Parent, QRect Bounds, const std::string& Text, int ItemHeight);
  ~TComboBox();

  std::string Text() const;
  // Setting the text it already holds changes nothing.
  void SetText(const std::string& Value);
  int ItemCount() const { return FCombo->count(); }
  std::string Item(int Index) const;
  void SetItem(int Index, const std::string& Value);
  void AddItem(const std::string& Value);
  QComboBox* Combo() const { return FCombo; }

  TNotifyEvent OnClick, OnDblClick, OnEnter, OnExit;

 private:
  class TFilter;
  QComboBox* FCombo;
  std::unique_ptr<TFilter> FFilter;
};

// A speed button: takes no focus; flat ones show their bevel only under the
// mouse; Margin 0 puts the caption against the left edge, -1 centres it.
class TSpeedButton : public TControl {
 public:
  TSpeedButton(QWidget* Parent, QRect Bounds, const std::string& Caption);
  std::string Caption() const;
  void SetCaption(const std::string& Value);
  void SetFlat(bool Value);
  void SetMargin(int Value);
  void SetFont(const QFont& Font) { FButton->setFont(Font); }
  // Presses the button as a mouse click would (an enabled button only).
  void Click() { FButton->click(); }
  QAbstractButton* Button() const { return FButton; }

  TNotifyEvent OnClick;

 private:
  class TWidget;
  QAbstractButton* FButton;
};

// A push button; the default one is pressed by Enter.
class TButton : public TControl {
 public:
  TButton(QWidget* Parent, QRect Bounds, const std::string& Caption);
  std::string Caption() const;
  void SetDefault(bool Value) { FButton->setDefault(Value); }
  void Click() { FButton->click(); }
  QPushButton* Button() const { return FButton; }

  TNotifyEvent OnClick;

 private:
  QPushButton* FButton;
};

// A timer component. Enabling an enabled timer changes nothing, so a pending
// tick is neither moved nor doubled.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  bool Enabled() const { return FTimer.isActive(); }
  void SetEnabled(bool Value);
  int Interval() const { return FTimer.interval(); }
  void SetInterval(int Milliseconds) { FTimer.setInterval(Milliseconds); }
  // Which run of the timer is pending (changes each time it is started).
  int TimerId() const { return FTimer.timerId(); }

  TNotifyEvent OnTimer;

 private:
  QTimer FTimer;
};

}  // namespace vcl

#pragma once
// The panel's controls: thin wrappers over the system's own controls (Qt
// widgets on Linux, native Win32 controls on Windows, each a window with its
// caption) that speak the program's Windows-1250 texts and carry the events
// the forms connect. The parent window owns each control's window; the
// wrappers own nothing of it.
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

// The fonts a control may ask for besides the form font.
enum class TFontKind {
  Bold,   // the form font in bold
  Small,  // "Terminal", 8 pixels, bold, or its nearest face
};

enum class TAlignment { taLeftJustify, taCenter };

// What every control has: its window, bounds, enabled state and a hint. Hint
// display is off throughout the program, so the hint is only stored.
class TControl {
 public:
  explicit TControl(HWND Widget) : FWidget(Widget) {}
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  // The control's window; controls inside a group box or panel take it as parent.
  HWND Widget() const { return FWidget; }
  TRect BoundsRect() const;
  bool Enabled() const;
  void SetEnabled(bool Value);
  void SetVisible(bool Value);
  void SetFocus();
  void SetFont(TFontKind Font);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }

  // A notification from the control's own window (Windows: the WM_COMMAND
  // code); the form's window passes them on.
  virtual void Command(unsigned Code) { (void)Code; }
  // The keyboard focus came to this control from another one of the form.
  virtual void Entered() {}
  // The keyboard focus moved on from this control to another one of the form.
  virtual void Exited() {}

 protected:
  // Registers the control with its window, so notifications find it.
  void Attach();

 private:
  HWND FWidget;
  std::string FHint;
};

// The order in which Tab moves the keyboard focus; the first one takes it now.
void SetTabOrder(std::initializer_list<TControl*> Controls);

class TGroupBox : public TControl {
 public:
  TGroupBox(HWND Parent, TRect Bounds, const std::string& Caption);
  std::string Caption() const;
};

// A panel with an inner raised and an outer lowered bevel.
class TPanel : public TControl {
 public:
  TPanel(HWND Parent, TRect Bounds);
};

// Static text with a sunken border, keeping its stored size.
class TStaticText : public TControl {
 public:
  TStaticText(HWND Parent, TRect Bounds, const std::string& Caption,
              TAlignment Alignment = TAlignment::taLeftJustify);
  std::string Caption() const;
};

// A label sized to its text, or wrapping its words within a fixed width.
class TLabel : public TControl {
 public:
  TLabel(HWND Parent, TPoint Position, const std::string& Caption, int WrapWidth = 0);
  std::string Caption() const;
  void SetCaption(const std::string& Value);

 private:
  int FWrapWidth;
};

// A picture stretched over its area.
class TImage : public TControl {
 public:
  TImage(HWND Parent, TRect Bounds, const TIcon& Picture);

 private:
  TIcon FPicture;
};

class TEdit : public TControl {
 public:
  TEdit(HWND Parent, TRect Bounds, const std::string& Text);
  std::string Text() const;
  void SetText(const std::string& Value);
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  void Command(unsigned Code) override;
};

class TCheckBox : public TControl {
 public:
  TCheckBox(HWND Parent, TRect Bounds, const std::string& Caption);
  std::string Caption() const;
  bool Checked() const;
  void SetChecked(bool Value);
  void Command(unsigned Code) override;
};

// An editable drop-down combo box. A pick from the list sets the text to the
// item before OnClick runs; OnEnter and OnExit follow the keyboard focus
// moving between the form's controls. Typed text stands as typed: nothing
// completes it, and Enter adds no item; only the program changes the list.
class TComboBox : public TControl {
 public:
  TComboBox(HWND Parent, TRect Bounds, const std::string& Text, int ItemHeight);
  ~TComboBox() override;

  std::string Text() const;
  // Setting the text it already holds changes nothing.
  void SetText(const std::string& Value);
  int ItemCount() const;
  std::string Item(int Index) const;
  void SetItem(int Index, const std::string& Value);
  void AddItem(const std::string& Value);

  TNotifyEvent OnClick, OnDblClick, OnEnter, OnExit;

  void Command(unsigned Code) override;
  void Entered() override;
  void Exited() override;

  class TImpl;  // the system's part

 private:
  std::unique_ptr<TImpl> FImpl;
};

// A speed button: takes no focus; flat ones show their bevel only under the
// mouse; Margin 0 puts the caption against the left edge, -1 centres it.
class TSpeedButton : public TControl {
 public:
  TSpeedButton(HWND Parent, TRect Bounds, const std::string& Caption);
  std::string Caption() const;
  void SetCaption(const std::string& Value);
  void SetFlat(bool Value);
  void SetMargin(int Value);
  // Presses the button as a mouse click would (an enabled button only).
  void Click();
  void Command(unsigned Code) override;

  TNotifyEvent OnClick;
};

// A push button; the default one is pressed by Enter.
class TButton : public TControl {
 public:
  TButton(HWND Parent, TRect Bounds, const std::string& Caption);
  std::string Caption() const;
  void SetDefault(bool Value);
  void Click();
  void Command(unsigned Code) override;

  TNotifyEvent OnClick;
};

// A timer component. Enabling an enabled timer changes nothing, so a pending
// tick is neither moved nor doubled.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  bool Enabled() const;
  void SetEnabled(bool Value);
  int Interval() const;
  void SetInterval(int Milliseconds);
  // Which run of the timer is pending (changes each time it is started).
  int TimerId() const;

  TNotifyEvent OnTimer;

  class TImpl;  // the system's timer

 private:
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace vcl

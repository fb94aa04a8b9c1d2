#include "platform/vcl/StdCtrls.h"

#include <windows.h>

#include <map>

#include "platform/WinWindow.h"
#include "platform/text/Win1250.h"
#include "platform/vcl/WinForms.h"

namespace vcl {

using win::MakeControl;

// ---- what every control has

TControl::~TControl() {
  win::Forget(this);
  if (IsWindow(FWidget)) win::AttachControl(FWidget, nullptr);
}

void TControl::Attach() { win::AttachControl(FWidget, this); }

TRect TControl::BoundsRect() const {
  RECT r;
  GetWindowRect(FWidget, &r);
  MapWindowPoints(nullptr, GetParent(FWidget), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

bool TControl::Enabled() const { return IsWindowEnabled(FWidget); }
void TControl::SetEnabled(bool Value) { EnableWindow(FWidget, Value); }
void TControl::SetVisible(bool Value) { ShowWindow(FWidget, Value ? SW_SHOWNA : SW_HIDE); }
void TControl::SetFocus() { ::SetFocus(FWidget); }

void TControl::SetFont(TFontKind Font) {
  const HFONT font = Font == TFontKind::Small ? win::SmallFont() : win::BoldFont();
  SendMessageW(FWidget, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void SetTabOrder(std::initializer_list<TControl*> Controls) {
  // Tab follows the order of the windows within their parent.
  const TControl* previous = nullptr;
  for (const TControl* control : Controls) {
    if (previous && GetParent(previous->Widget()) == GetParent(control->Widget()))
      SetWindowPos(control->Widget(), previous->Widget(), 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = control;
  }
  if (Controls.size() > 0) (*Controls.begin())->SetFocus();
}

// ---- group box, panel, texts, picture

namespace {

// A container window: the controls inside take it as their parent.
HWND MakeContainer(HWND Parent, TRect Bounds, const std::string& Caption) {
  return MakeControl(win::ContainerClass(), Caption, WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, Parent, Bounds);
}

}  // namespace

TGroupBox::TGroupBox(HWND Parent, TRect Bounds, const std::string& Caption)
    : TControl(MakeContainer(Parent, Bounds, Caption)) {
  // The frame and its caption are the system's group box, under the controls.
  MakeControl(L"BUTTON", Caption, BS_GROUPBOX, 0, Widget(), {0, 0, Bounds.width(), Bounds.height()});
}

std::string TGroupBox::Caption() const { return win::WindowText(Widget()); }

TPanel::TPanel(HWND Parent, TRect Bounds) : TControl(MakeContainer(Parent, Bounds, "")) {
  SetPropW(Widget(), L"VantrelixPanel", reinterpret_cast<HANDLE>(1));
}

TStaticText::TStaticText(HWND Parent, TRect Bounds, const std::string& Caption, TAlignment Alignment)
    : TControl(MakeControl(L"STATIC", Caption,
                           SS_NOPREFIX | (Alignment == TAlignment::taCenter ? SS_CENTER : SS_LEFT),
                           WS_EX_STATICEDGE, Parent, Bounds)) {}

std::string TStaticText::Caption() const { return win::WindowText(Widget()); }

TLabel::TLabel(HWND Parent, TPoint Position, const std::string& Caption, int WrapWidth)
    : TControl(MakeControl(L"STATIC", "", SS_NOPREFIX | SS_LEFT, 0, Parent,
                           {Position.x(), Position.y(), 1, 1})),
      FWrapWidth(WrapWidth) {
  SetCaption(Caption);
}

std::string TLabel::Caption() const { return win::WindowText(Widget()); }

void TLabel::SetCaption(const std::string& Value) {
  win::SetWindowText(Widget(), Value);
  // Sized to the text in the label's font, or wrapped within its width.
  const std::wstring text = platform::WideFromWin1250(Value);
  HDC dc = GetDC(Widget());
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(Widget(), WM_GETFONT, 0, 0)));
  RECT r{0, 0, FWrapWidth > 0 ? FWrapWidth : 32767, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_NOPREFIX | (FWrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(Widget(), dc);
  SetWindowPos(Widget(), nullptr, 0, 0, FWrapWidth > 0 ? FWrapWidth : r.right, r.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TImage::TImage(HWND Parent, TRect Bounds, const TIcon& Picture)
    : TControl(MakeControl(L"STATIC", "", SS_ICON | SS_REALSIZECONTROL, 0, Parent, Bounds)),
      FPicture(Picture) {
  SendMessageW(Widget(), STM_SETICON, reinterpret_cast<WPARAM>(Picture.Handle()), 0);
  SetWindowPos(Widget(), nullptr, 0, 0, Bounds.width(), Bounds.height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- edit box and check box

TEdit::TEdit(HWND Parent, TRect Bounds, const std::string& Text)
    : TControl(MakeControl(L"EDIT", Text, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, Parent, Bounds)) {
  Attach();
}

std::string TEdit::Text() const { return win::WindowText(Widget()); }
void TEdit::SetText(const std::string& Value) { win::SetWindowText(Widget(), Value); }
bool TEdit::ReadOnly() const { return GetWindowLongW(Widget(), GWL_STYLE) & ES_READONLY; }
void TEdit::SetReadOnly(bool Value) { SendMessageW(Widget(), EM_SETREADONLY, Value, 0); }

void TEdit::Command(unsigned Code) {
  if (Code == EN_SETFOCUS) win::FocusCame(this);
}

TCheckBox::TCheckBox(HWND Parent, TRect Bounds, const std::string& Caption)
    : TControl(MakeControl(L"BUTTON", Caption, WS_TABSTOP | BS_AUTOCHECKBOX | BS_NOTIFY, 0, Parent, Bounds)) {
  Attach();
}

std::string TCheckBox::Caption() const { return win::WindowText(Widget()); }
bool TCheckBox::Checked() const { return SendMessageW(Widget(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void TCheckBox::SetChecked(bool Value) {
  SendMessageW(Widget(), BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::Command(unsigned Code) {
  if (Code == BN_SETFOCUS) win::FocusCame(this);
}

// ---- combo box

class TComboBox::TImpl {};

namespace {

// The drop-down list's room below the edit field.
constexpr int kDropDownHeight = 160;

std::string ComboItem(HWND Combo, int Index) {
  const LRESULT length = SendMessageW(Combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(Index), 0);
  if (length < 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(Combo, CB_GETLBTEXT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return platform::Win1250FromWide(text);
}

}  // namespace

TComboBox::TComboBox(HWND Parent, TRect Bounds, const std::string& Text, int ItemHeight)
    : TControl(MakeControl(L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
                           Parent, {Bounds.x(), Bounds.y(), Bounds.width(), Bounds.height() + kDropDownHeight})),
      FImpl(std::make_unique<TImpl>()) {
  SendMessageW(Widget(), CB_SETITEMHEIGHT, 0, ItemHeight);
  win::SetWindowText(Widget(), Text);
  Attach();
}

TComboBox::~TComboBox() = default;

std::string TComboBox::Text() const { return win::WindowText(Widget()); }

void TComboBox::SetText(const std::string& Value) {
  if (Text() != Value) win::SetWindowText(Widget(), Value);
}

int TComboBox::ItemCount() const { return static_cast<int>(SendMessageW(Widget(), CB_GETCOUNT, 0, 0)); }

std::string TComboBox::Item(int Index) const { return ComboItem(Widget(), Index); }

void TComboBox::SetItem(int Index, const std::string& Value) {
  // Replacing the item that was last picked must not change the text.
  const std::string text = Text();
  const std::wstring item = platform::WideFromWin1250(Value);
  SendMessageW(Widget(), CB_DELETESTRING, static_cast<WPARAM>(Index), 0);
  SendMessageW(Widget(), CB_INSERTSTRING, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(item.c_str()));
  win::SetWindowText(Widget(), text);
}

void TComboBox::AddItem(const std::string& Value) {
  const std::string text = Text();
  const std::wstring item = platform::WideFromWin1250(Value);
  SendMessageW(Widget(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  win::SetWindowText(Widget(), text);
}

void TComboBox::Command(unsigned Code) {
  switch (Code) {
    case CBN_SELCHANGE: {
      // The picked entry stands in the text before the event runs.
      const LRESULT index = SendMessageW(Widget(), CB_GETCURSEL, 0, 0);
      if (index < 0) return;
      win::SetWindowText(Widget(), Item(static_cast<int>(index)));
      if (OnClick) OnClick(nullptr);
      return;
    }
    case CBN_DBLCLK:
      if (OnDblClick) OnDblClick(nullptr);
      return;
    case CBN_SETFOCUS:
      win::FocusCame(this);
      return;
    default:
      return;
  }
}

void TComboBox::Entered() {
  if (OnEnter) OnEnter(nullptr);
}

void TComboBox::Exited() {
  if (OnExit) OnExit(nullptr);
}

// ---- buttons

TSpeedButton::TSpeedButton(HWND Parent, TRect Bounds, const std::string& Caption)
    : TControl(MakeControl(L"BUTTON", Caption, BS_PUSHBUTTON, 0, Parent, Bounds)) {
  Attach();
}

std::string TSpeedButton::Caption() const { return win::WindowText(Widget()); }
void TSpeedButton::SetCaption(const std::string& Value) { win::SetWindowText(Widget(), Value); }

namespace {

void SetStyleBits(HWND Window, LONG Bits, bool On) {
  const LONG style = GetWindowLongW(Window, GWL_STYLE);
  SetWindowLongW(Window, GWL_STYLE, On ? style | Bits : style & ~Bits);
  InvalidateRect(Window, nullptr, TRUE);
}

}  // namespace

void TSpeedButton::SetFlat(bool Value) { SetStyleBits(Widget(), BS_FLAT, Value); }
void TSpeedButton::SetMargin(int Value) { SetStyleBits(Widget(), BS_LEFT, Value >= 0); }

void TSpeedButton::Click() {
  if (Enabled()) Command(BN_CLICKED);
}

void TSpeedButton::Command(unsigned Code) {
  if (Code == BN_CLICKED && OnClick) OnClick(nullptr);
}

TButton::TButton(HWND Parent, TRect Bounds, const std::string& Caption)
    : TControl(MakeControl(L"BUTTON", Caption, WS_TABSTOP | BS_PUSHBUTTON, 0, Parent, Bounds)) {
  Attach();
}

std::string TButton::Caption() const { return win::WindowText(Widget()); }
void TButton::SetDefault(bool Value) {
  SendMessageW(Widget(), BM_SETSTYLE, Value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
  if (Enabled()) Command(BN_CLICKED);
}

void TButton::Command(unsigned Code) {
  if (Code == BN_CLICKED && OnClick) OnClick(nullptr);
}

// ---- timer

// The timers run on one hidden window of their own; each start takes a new id.
class TTimer::TImpl {
 public:
  explicit TImpl(TTimer& Owner) : FOwner(Owner) {}
  ~TImpl() { Stop(); }

  void Start() {
    FId = ++LastId;
    Timers()[FId] = &FOwner;
    SetTimer(Window(), FId, static_cast<UINT>(Interval), nullptr);
  }
  void Stop() {
    if (!FId) return;
    KillTimer(Window(), FId);
    Timers().erase(FId);
    FId = 0;
  }
  bool Running() const { return FId != 0; }
  UINT_PTR Id() const { return FId; }

  int Interval = 1000;

 private:
  static std::map<UINT_PTR, TTimer*>& Timers() {
    static std::map<UINT_PTR, TTimer*> timers;
    return timers;
  }

  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg != WM_TIMER) return DefWindowProcW(Wnd, Msg, W, L);
    const auto it = Timers().find(W);
    if (it != Timers().end() && it->second->OnTimer) {
      TTimer* timer = it->second;
      win::Guarded([timer] { timer->OnTimer(timer); });
    }
    return 0;
  }

  static HWND Window() {
    static const HWND window = platform::MakeHiddenWindow(L"VantrelixTimers", Proc);
    return window;
  }

  static inline UINT_PTR LastId = 0;
  TTimer& FOwner;
  UINT_PTR FId = 0;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FImpl(std::make_unique<TImpl>(*this)) {}

TTimer::~TTimer() = default;

bool TTimer::Enabled() const { return FImpl->Running(); }

void TTimer::SetEnabled(bool Value) {
  if (!Value)
    FImpl->Stop();
  else if (!FImpl->Running())  // a running timer keeps its pending tick
    FImpl->Start();
}

int TTimer::Interval() const { return FImpl->Interval; }

void TTimer::SetInterval(int Milliseconds) {
  FImpl->Interval = Milliseconds;
  if (FImpl->Running()) {
    FImpl->Stop();
    FImpl->Start();
  }
}

int TTimer::TimerId() const { return static_cast<int>(FImpl->Id()); }

}  // namespace vcl

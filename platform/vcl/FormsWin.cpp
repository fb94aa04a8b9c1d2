#include "platform/vcl/Forms.h"

#include <windows.h>
#include <windowsx.h>

#include <map>

#include "platform/text/Win1250.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/WinForms.h"

namespace vcl {

namespace {

constexpr wchar_t kContainerClass[] = L"VantrelixContainer";
constexpr wchar_t kPanelProp[] = L"VantrelixPanel";
constexpr wchar_t kControlProp[] = L"VantrelixControl";
constexpr UINT kMinimized = WM_APP + 2;

HWND LastActiveForm = nullptr;
// Each form's control that has the focus, as the form sees it.
std::map<HWND, TControl*>& FocusedControls() {
  static std::map<HWND, TControl*> focused;
  return focused;
}

LRESULT CALLBACK ContainerProc(HWND Window, UINT Msg, WPARAM W, LPARAM L);

void RegisterClasses() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ContainerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kContainerClass;
    RegisterClassW(&wc);
    wc.lpszClassName = win::kFormClass;
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    RegisterClassW(&wc);
    return true;
  }();
  (void)registered;
}

// The push button Enter presses, if any.
HWND DefaultButton(HWND Form) {
  HWND found = nullptr;
  EnumChildWindows(
      Form,
      [](HWND Child, LPARAM Found) -> BOOL {
        if ((GetWindowLongW(Child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON && win::ControlOf(Child)) {
          *reinterpret_cast<HWND*>(Found) = Child;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

void PaintBevels(HWND Window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(Window, &paint);
  RECT r;
  GetClientRect(Window, &r);
  // Outer bevel lowered, inner bevel raised, one pixel each.
  DrawEdge(dc, &r, BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT);
  EndPaint(Window, &paint);
}

}  // namespace

class TForm::TWindow {
 public:
  explicit TWindow(TForm& AForm) : Form(AForm) {
    RegisterClasses();
    Handle = CreateWindowExW(WS_EX_CONTROLPARENT, win::kFormClass, L"",
                             WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                             200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TWindow() {
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    FocusedControls().erase(Handle);
    if (LastActiveForm == Handle) LastActiveForm = nullptr;
    DestroyWindow(Handle);
  }

  TForm& Form;
  HWND Handle;
  TPopupMenu* ContextMenu = nullptr;
  int ContextItem = -1;
};

namespace {

// The form window's own part, or null for any other window.
TForm::TWindow* WindowOf(HWND Window) {
  wchar_t name[32];
  if (!GetClassNameW(Window, name, 32) || std::wstring_view(name) != win::kFormClass) return nullptr;
  return reinterpret_cast<TForm::TWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
}

void ShowContextItem(TForm& Form, TForm::TWindow& Window, LPARAM At) {
  if (!Window.ContextMenu || !Window.ContextMenu->Visible(Window.ContextItem)) return;
  POINT point{GET_X_LPARAM(At), GET_Y_LPARAM(At)};
  if (At == -1) GetCursorPos(&point);  // from the keyboard
  HMENU menu = CreatePopupMenu();
  const std::wstring caption = platform::WideFromWin1250(Window.ContextMenu->Caption(Window.ContextItem));
  AppendMenuW(menu, MF_STRING, 1, caption.c_str());
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x,
                                    point.y, 0, Form.Handle(), nullptr);
  DestroyMenu(menu);
  if (chosen == 1) Window.ContextMenu->Click(Window.ContextItem);
}

// The messages only a form's own window hears.
bool FormMessage(TForm& Form, TForm::TWindow& Window, UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  switch (Msg) {
    case WM_ACTIVATE:
      if (LOWORD(W) == WA_INACTIVE) return false;
      LastActiveForm = Form.Handle();
      if (Form.OnActivate) win::Guarded(Form.OnActivate);
      return false;
    case WM_CLOSE:
      if (Form.OnCloseRequest)
        win::Guarded(Form.OnCloseRequest);
      else
        Form.Hide();
      Result = 0;
      return true;
    case WM_SIZE:
      // Queued: the handler may hide the window, which must not happen
      // inside the system's own handling of the state change.
      if (W == SIZE_MINIMIZED) PostMessageW(Form.Handle(), kMinimized, 0, 0);
      return false;
    case kMinimized:
      if (IsIconic(Form.Handle()) && Form.OnMinimize) win::Guarded(Form.OnMinimize);
      Result = 0;
      return true;
    case WM_GETFONT:
      Result = reinterpret_cast<LRESULT>(win::FormFont());
      return true;
    case WM_CONTEXTMENU:
      win::Guarded([&] { ShowContextItem(Form, Window, L); });
      Result = 0;
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK ContainerProc(HWND Window, UINT Msg, WPARAM W, LPARAM L) {
  if (TForm::TWindow* form = WindowOf(Window)) {
    LRESULT result = 0;
    if (FormMessage(form->Form, *form, Msg, W, L, result)) return result;
  }
  switch (Msg) {
    case WM_COMMAND:
      if (L) {
        if (TControl* control = win::ControlOf(reinterpret_cast<HWND>(L)))
          win::Guarded([&] { control->Command(HIWORD(W)); });
      } else if (LOWORD(W) == IDOK) {
        // Enter: the default button is pressed.
        if (HWND button = DefaultButton(Window))
          win::Guarded([&] { win::ControlOf(button)->Command(BN_CLICKED); });
      }
      return 0;
    case WM_PAINT:
      if (GetPropW(Window, kPanelProp)) {
        PaintBevels(Window);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Texts and check boxes on the containers' face colour.
      SetBkColor(reinterpret_cast<HDC>(W), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      break;
  }
  return DefWindowProcW(Window, Msg, W, L);
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TComponent(AOwner), FWindow(std::make_unique<TWindow>(*this)) {}

TForm::~TForm() { DestroyComponents(); }

HWND TForm::Handle() const { return FWindow->Handle; }

std::string TForm::Caption() const { return win::WindowText(Handle()); }

void TForm::SetCaption(const std::string& Value) { win::SetWindowText(Handle(), Value); }

bool TForm::Visible() const { return IsWindowVisible(Handle()) && !IsIconic(Handle()); }

void TForm::Show() {
  ShowWindow(Handle(), IsIconic(Handle()) ? SW_RESTORE : SW_SHOW);
  BringToFront();
}

void TForm::Hide() { ShowWindow(Handle(), SW_HIDE); }

void TForm::Close() { SendMessageW(Handle(), WM_CLOSE, 0, 0); }

void TForm::BringToFront() {
  BringWindowToTop(Handle());
  SetForegroundWindow(Handle());
}

namespace {

// Sizes the window around a client area of the given size.
void SetClientSize(HWND Window, int Width, int Height) {
  RECT r{0, 0, Width, Height};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(Window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(Window, GWL_EXSTYLE)));
  SetWindowPos(Window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void TForm::SetToolWindow(int ClientWidth, int ClientHeight) {
  // A caption without a system menu has no caption buttons.
  SetWindowLongW(Handle(), GWL_STYLE, WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN);
  SetWindowLongW(Handle(), GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT);
  SetClientSize(Handle(), ClientWidth, ClientHeight);
}

void TForm::SetClientHeight(int ClientHeight) {
  RECT client;
  GetClientRect(Handle(), &client);
  SetClientSize(Handle(), client.right, ClientHeight);
}

void TForm::CenterOnScreen() {
  RECT area, window;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(Handle(), &window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  SetWindowPos(Handle(), nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetIcon(const TIcon& Icon) {
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon.Handle()));
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon.Handle()));
}

void TForm::SetContextMenuItem(TPopupMenu* Menu, int Index) {
  FWindow->ContextMenu = Menu;
  FWindow->ContextItem = Index;
}

// ---- what the Win32 side shares

namespace win {

std::string WindowText(HWND Window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(Window, text.data(), static_cast<int>(text.size()))));
  return platform::Win1250FromWide(text);
}

void SetWindowText(HWND Window, const std::string& Text) {
  SetWindowTextW(Window, platform::WideFromWin1250(Text).c_str());
}

namespace {

HFONT MakeFont(const wchar_t* Face, int Pixels, bool Bold) {
  return CreateFontW(-Pixels, 0, 0, 0, Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, Face);
}

}  // namespace

// The pixel size of the form font: 11 in MS Sans Serif itself. A system
// without it (Wine) draws a wider face in its place; one pixel less keeps
// the captions inside the fixed control sizes there.
int FormFontPixels() {
  static const int pixels = [] {
    HFONT probe = MakeFont(L"MS Sans Serif", 11, false);
    HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, probe);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(probe);
    const std::wstring_view name(face);
    return name == L"MS Sans Serif" || name == L"Microsoft Sans Serif" ? 11 : 10;
  }();
  return pixels;
}

// Made once and kept for the whole run, as the system's stock fonts are.
HFONT FormFont() {
  static const HFONT font = MakeFont(L"MS Sans Serif", FormFontPixels(), false);
  return font;
}

HFONT BoldFont() {
  static const HFONT font = MakeFont(L"MS Sans Serif", FormFontPixels(), true);
  return font;
}

HFONT SmallFont() {
  static const HFONT font = MakeFont(L"Terminal", 8, true);
  return font;
}

const wchar_t* ContainerClass() {
  RegisterClasses();
  return kContainerClass;
}

HWND MakeControl(const wchar_t* Class, const std::string& Text, DWORD Style, DWORD ExStyle,
                 HWND Parent, TRect Bounds) {
  HWND window = CreateWindowExW(ExStyle, Class, platform::WideFromWin1250(Text).c_str(),
                                WS_CHILD | WS_VISIBLE | Style, Bounds.x(), Bounds.y(), Bounds.width(),
                                Bounds.height(), Parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(FormFont()), FALSE);
  return window;
}

void AttachControl(HWND Window, TControl* Control) { SetPropW(Window, kControlProp, Control); }

TControl* ControlOf(HWND Window) { return static_cast<TControl*>(GetPropW(Window, kControlProp)); }

void FocusCame(TControl* Control) {
  TControl*& focused = FocusedControls()[GetAncestor(Control->Widget(), GA_ROOT)];
  if (focused == Control) return;
  TControl* previous = focused;
  focused = Control;
  if (previous) previous->Exited();
  Control->Entered();
}

void Forget(TControl* Control) {
  for (auto& [form, focused] : FocusedControls())
    if (focused == Control) focused = nullptr;
}

HWND ActiveForm() {
  return LastActiveForm && GetActiveWindow() == LastActiveForm ? LastActiveForm : nullptr;
}

}  // namespace win

}  // namespace vcl

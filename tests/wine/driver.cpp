// A test driver for vantrelix.exe under Wine: it finds the program's windows
// across processes and works them as a person would, through the messages
// a click or a key sends. One action per run, named by the first argument;
// texts go in and out as UTF-8. Exit status 0 when the action was done.
//
//   wait-ready            the panel and the tray window are there and the
//                         program answers messages
//   controls              the panel's title, client size and every control
//                         as CLASS|TEXT, one per line
//   set OLD NEW           the edit field or combo box that shows OLD shows NEW
//   click TEXT            presses the button or check box TEXT (in any window
//                         of the program's), without waiting for what it opens
//   shown WINDOW          "yes" or "no": is the panel ("panel"), the About box
//                         ("About") or an error box ("box") shown
//   box                   the texts of the error box shown
//   tray dblclick|menu    the icon's callback message, as a double click or
//                         a right press on the icon
//   menu-pick N           picks the Nth item of the open tray menu (from 1)
//   tip                   the text of the tooltip shown (the tray's, once the
//                         pointer rests on the icon), waiting up to 10 s
//   hold FILE read|none   holds FILE open as another program would, letting
//                         others only read it ("read") or not open it at all
//                         ("none"); prints "held" and waits to be ended
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& Text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, Text.c_str(), static_cast<int>(Text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Text.c_str(), static_cast<int>(Text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& Text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, Text.c_str(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Text.c_str(), static_cast<int>(Text.size()), out.data(), n);
  return out;
}

std::wstring ClassOf(HWND Window) {
  wchar_t name[64] = {};
  GetClassNameW(Window, name, 64);
  return name;
}

// WM_GETTEXT works across processes, for controls too.
std::wstring TextOf(HWND Window) {
  wchar_t text[512] = {};
  DWORD_PTR result = 0;
  SendMessageTimeoutW(Window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &result);
  return text;
}

DWORD ProcessOf(HWND Window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Window, &pid);
  return pid;
}

// The panel: the program's form with a combo box (the About box has none).
HWND Panel() {
  HWND form = nullptr;
  while ((form = FindWindowExW(nullptr, form, L"VantrelixForm", nullptr)))
    if (FindWindowExW(form, nullptr, L"VantrelixContainer", nullptr)) {
      for (HWND group = nullptr; (group = FindWindowExW(form, group, L"VantrelixContainer", nullptr));)
        if (FindWindowExW(group, nullptr, L"ComboBox", nullptr)) return form;
    }
  return nullptr;
}

// The program's top-level windows (the panel's process), shown ones only when asked.
std::vector<HWND> TopWindows(bool ShownOnly) {
  struct TFind {
    DWORD Pid;
    bool ShownOnly;
    std::vector<HWND> Found;
  } find{Panel() ? ProcessOf(Panel()) : 0, ShownOnly, {}};
  if (!find.Pid) return {};
  EnumWindows(
      [](HWND Window, LPARAM Param) -> BOOL {
        auto& f = *reinterpret_cast<TFind*>(Param);
        if (ProcessOf(Window) == f.Pid && (!f.ShownOnly || IsWindowVisible(Window))) f.Found.push_back(Window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.Found;
}

std::vector<HWND> Children(HWND Parent) {
  std::vector<HWND> found;
  EnumChildWindows(
      Parent,
      [](HWND Child, LPARAM Param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(Param)->push_back(Child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The first control with Text in any shown window of the program's.
HWND Control(const std::wstring& Text, const std::wstring& Class = L"") {
  for (HWND top : TopWindows(true))
    for (HWND child : Children(top))
      if (TextOf(child) == Text && (Class.empty() || ClassOf(child) == Class)) return child;
  return nullptr;
}

HWND ShownOfClass(const std::wstring& Class, const std::wstring& Title = L"") {
  for (HWND top : TopWindows(true))
    if (ClassOf(top) == Class && (Title.empty() || TextOf(top) == Title)) return top;
  return nullptr;
}

template <class F>
bool Within(int Milliseconds, F Done) {
  for (int waited = 0; waited <= Milliseconds; waited += 50) {
    if (Done()) return true;
    Sleep(50);
  }
  return false;
}

int Fail(const std::string& Why) {
  std::printf("driver: %s\n", Why.c_str());
  return 1;
}

int WaitReady() {
  HWND tray = nullptr;
  const bool ready = Within(60000, [&] {
    HWND panel = Panel();
    if (!panel || !IsWindowVisible(panel)) return false;
    for (HWND top : TopWindows(false))
      if (ClassOf(top) == L"VantrelixTrayWindow") tray = top;
    DWORD_PTR result = 0;
    // Answers once it is back in its message loop, not inside a call.
    return tray && SendMessageTimeoutW(panel, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
  });
  return ready ? (std::printf("ready\n"), 0) : Fail("the panel is not ready");
}

int Controls() {
  HWND panel = Panel();
  if (!panel) return Fail("no panel");
  RECT client;
  GetClientRect(panel, &client);
  std::printf("title|%s\nclient|%ldx%ld\n", Utf8(TextOf(panel)).c_str(), client.right, client.bottom);
  for (HWND child : Children(panel))
    if (IsWindowVisible(child))
      std::printf("%s|%s\n", Utf8(ClassOf(child)).c_str(), Utf8(TextOf(child)).c_str());
  return 0;
}

int Set(const std::string& Old, const std::string& New) {
  HWND control = Control(Wide(Old), L"Edit");
  if (!control) control = Control(Wide(Old), L"ComboBox");
  if (!control) return Fail("no field shows " + Old);
  const std::wstring text = Wide(New);
  DWORD_PTR result = 0;
  SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000,
                      &result);
  return TextOf(control) == text ? 0 : Fail("the field did not take " + New);
}

int Click(const std::string& Text) {
  HWND button = Control(Wide(Text), L"Button");
  if (!button) return Fail("no button " + Text);
  // Posted: what the click opens (a box, a menu) must not hold the driver.
  PostMessageW(button, BM_CLICK, 0, 0);
  return 0;
}

int Shown(const std::string& Which) {
  bool shown = false;
  if (Which == "panel") {
    HWND panel = Panel();
    shown = panel && IsWindowVisible(panel) && !IsIconic(panel);
  } else if (Which == "box") {
    shown = ShownOfClass(L"#32770", L"Vantrelix") != nullptr;
  } else {
    shown = ShownOfClass(L"VantrelixForm", Wide(Which)) != nullptr;
  }
  std::printf("%s\n", shown ? "yes" : "no");
  return 0;
}

int Box() {
  HWND box = nullptr;
  if (!Within(10000, [&] { return (box = ShownOfClass(L"#32770", L"Vantrelix")) != nullptr; }))
    return Fail("no error box");
  for (HWND child : Children(box))
    if (ClassOf(child) == L"Static" && !TextOf(child).empty()) std::printf("%s\n", Utf8(TextOf(child)).c_str());
  return 0;
}

int Tray(const std::string& What) {
  HWND tray = nullptr;
  for (HWND top : TopWindows(false))
    if (ClassOf(top) == L"VantrelixTrayWindow") tray = top;
  if (!tray) return Fail("no tray window");
  constexpr UINT kTrayIcon = WM_USER + 123;
  if (What == "dblclick") {
    PostMessageW(tray, kTrayIcon, 0, WM_LBUTTONDOWN);
    PostMessageW(tray, kTrayIcon, 0, WM_LBUTTONUP);
    PostMessageW(tray, kTrayIcon, 0, WM_LBUTTONDBLCLK);
    PostMessageW(tray, kTrayIcon, 0, WM_LBUTTONUP);
  } else if (What == "menu") {
    PostMessageW(tray, kTrayIcon, 0, WM_RBUTTONDOWN);
  } else {
    return Fail("tray: dblclick or menu");
  }
  return 0;
}

int MenuPick(int Item) {
  HWND menu = nullptr;
  if (!Within(10000, [&] { return (menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menu); }))
    return Fail("no menu is open");
  Sleep(200);  // the menu takes keys once its loop runs
  for (int i = 0; i < Item; ++i) {
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    Sleep(50);
  }
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  return Within(10000, [] {
           HWND m = FindWindowW(L"#32768", nullptr);
           return !m || !IsWindowVisible(m);
         })
             ? 0
             : Fail("the menu stayed open");
}

// Any process's tooltip: the tray's belongs to the shell (explorer.exe).
int Tip() {
  std::wstring text;
  const bool found = Within(10000, [&] {
    EnumWindows(
        [](HWND Window, LPARAM Param) -> BOOL {
          if (ClassOf(Window) == L"tooltips_class32" && IsWindowVisible(Window))
            *reinterpret_cast<std::wstring*>(Param) = TextOf(Window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return !text.empty();
  });
  if (!found) return Fail("no tooltip shown");
  std::printf("%s\n", Utf8(text).c_str());
  return 0;
}

int Hold(const std::string& Path, const std::string& Share) {
  if (Share != "read" && Share != "none") return Fail("hold: read or none");
  HANDLE file = CreateFileW(Wide(Path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            Share == "read" ? FILE_SHARE_READ : 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("hold: cannot open " + Path);
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string action = argc > 1 ? argv[1] : "";
  if (action == "wait-ready") return WaitReady();
  if (action == "controls") return Controls();
  if (action == "set" && argc == 4) return Set(argv[2], argv[3]);
  if (action == "click" && argc == 3) return Click(argv[2]);
  if (action == "shown" && argc == 3) return Shown(argv[2]);
  if (action == "box") return Box();
  if (action == "tray" && argc == 3) return Tray(argv[2]);
  if (action == "menu-pick" && argc == 3) return MenuPick(std::atoi(argv[2]));
  if (action == "tip") return Tip();
  if (action == "hold" && argc == 4) return Hold(argv[2], argv[3]);
  return Fail("unknown action: " + action);
}

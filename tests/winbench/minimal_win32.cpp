// The yardstick for the start-up benchmark under Wine: the least a tray
// program does, a window of the panel's size with a few native controls and
// an icon in the notification area.
#include <windows.h>
#include <shellapi.h>

namespace {

LRESULT CALLBACK Proc(HWND Window, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(Window, Msg, W, L);
}

}  // namespace

int WINAPI WinMain(HINSTANCE Instance, HINSTANCE, LPSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = Instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"MinimalTray";
  RegisterClassW(&wc);
  RECT r{0, 0, 346, 108};
  AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION, FALSE, WS_EX_TOOLWINDOW);
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"Minimal", WS_POPUP | WS_CAPTION,
                                100, 100, r.right - r.left, r.bottom - r.top, nullptr, nullptr, Instance,
                                nullptr);
  CreateWindowExW(0, L"BUTTON", L"Start Service", WS_CHILD | WS_VISIBLE, 260, 66, 80, 35, window, nullptr,
                  Instance, nullptr);
  CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"6667", WS_CHILD | WS_VISIBLE, 270, 34, 63, 18, window,
                  nullptr, Instance, nullptr);
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = window;
  icon.uFlags = NIF_ICON | NIF_TIP;
  icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  lstrcpyW(icon.szTip, L"Minimal");
  Shell_NotifyIconW(NIM_ADD, &icon);
  ShowWindow(window, SW_SHOW);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  Shell_NotifyIconW(NIM_DELETE, &icon);
  return 0;
}

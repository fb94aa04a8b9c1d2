#pragma once
// A hidden window of a class of the program's own, registered on first use:
// what timers, pipes and menus post their messages to. HWND_MESSAGE makes it
// message-only; a null parent makes it top-level (it then hears broadcasts
// such as the end of the session), never shown all the same.
#include <windows.h>

namespace platform {

inline HWND MakeHiddenWindow(const wchar_t* Class, WNDPROC Proc, HWND Parent = HWND_MESSAGE,
                             DWORD ExStyle = 0) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = Class;
  RegisterClassW(&wc);  // fails harmlessly once the class is there
  return CreateWindowExW(ExStyle, Class, L"", Parent ? 0 : WS_POPUP, 0, 0, 0, 0, Parent, nullptr,
                         wc.hInstance, nullptr);
}

}  // namespace platform

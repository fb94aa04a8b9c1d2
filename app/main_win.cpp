// Vantrelix on Windows: the same forms and routines as on Linux, over the
// Win32 API. One instance per settings folder (a named mutex), the tunnel
// log under %LOCALAPPDATA%\Vantrelix, and the end of the session saves the
// settings and ends the tunnel as a log-out does on Linux.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/ProgramOptions.h"
#include "app/TunnelLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/WinHandle.h"
#include "platform/WinWindow.h"
#include "platform/text/Win1250.h"
#include "platform/vcl/Application.h"

namespace {

constexpr wchar_t kInstanceClass[] = L"VantrelixInstance";
constexpr UINT kShowPanel = WM_APP + 10;

// The settings folder's name for the mutex and the first instance's
// window: its full path, letter case folded, without the backslashes a
// kernel object's name may not hold.
std::wstring FolderKey() {
  wchar_t path[MAX_PATH * 2];
  const DWORD n = GetFullPathNameW(L".", MAX_PATH * 2, path, nullptr);
  std::wstring key(path, n < MAX_PATH * 2 ? n : 0);
  CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
  for (wchar_t& c : key)
    if (c == L'\\') c = L'/';
  return L"Vantrelix " + key;
}

LRESULT CALLBACK InstanceProc(HWND Window, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg != kShowPanel) return DefWindowProcW(Window, Msg, W, L);
  DispatchEvent([] {
    if (!Form1) return;
    ShowPanel();
    Form1->BringToFront();
  });
  return 0;
}

// The window a second instance finds the first one by; it asks it to show its panel.
HWND MakeInstanceWindow(const std::wstring& Key) {
  HWND window = platform::MakeHiddenWindow(kInstanceClass, InstanceProc);
  SetWindowTextW(window, Key.c_str());
  return window;
}

void AskFirstInstance(const std::wstring& Key) {
  // The first instance may bring its panel to the front.
  AllowSetForegroundWindow(ASFW_ANY);
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (HWND first = FindWindowExW(HWND_MESSAGE, nullptr, kInstanceClass, Key.c_str())) {
      PostMessageW(first, kShowPanel, 0, 0);
      return;
    }
    Sleep(100);  // the first instance is still starting
  }
}

// --user-settings (the Start menu's shortcut): the settings folder is
// %APPDATA%\Vantrelix, made when missing, and the program runs there as it
// runs in any other settings folder. Started without it, from its own folder
// for example, it keeps its settings where it is started.
bool EnterUserSettingsFolder() {
  wchar_t appData[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
  std::wstring folder = n > 0 && n < MAX_PATH ? std::wstring(appData, n) + L"\\Vantrelix" : L"";
  if (!folder.empty() && (CreateDirectoryW(folder.c_str(), nullptr) ||
                          GetLastError() == ERROR_ALREADY_EXISTS) &&
      SetCurrentDirectoryW(folder.c_str()))
    return true;
  const DWORD error = GetLastError();
  const std::wstring text =
      L"Vantrelix does not start: its settings folder " +
      (folder.empty() ? std::wstring(L"%APPDATA%\\Vantrelix") : folder) +
      L" cannot be made or entered (error " + std::to_wstring(error) + L").";
  MessageBoxW(nullptr, text.c_str(), L"Vantrelix", MB_OK | MB_ICONERROR);
  return false;
}

// The end of the session: no one is there to answer an error box.
void EndSession() { Application->Terminate(Form1 ? SaveSettingsAndEnd() : 0); }

}  // namespace

int main(int argc, char** argv) {
  TRunOptions options;
  if (const auto status = ReadProgramOptions(argc, argv, std::cout, std::cerr, &options))
    return *status;
  if (options.UserSettings && !EnterUserSettingsFolder()) return 1;
  const std::wstring key = FolderKey();
  platform::UniqueHandle mutex(CreateMutexW(nullptr, TRUE, (L"Local\\" + key).c_str()));
  if (!mutex.Valid()) return 1;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    AskFirstInstance(key);
    return 0;
  }
  TApplication app(argc, argv);
  app.SetTitle("Vantrelix");
  app.OnEndSession = EndSession;
  app.CreateForm(Form1);
  // Ended from inside the creation's error box: nothing more is shown.
  if (app.Terminated()) return app.Run();
  Form1->TunnelReport1->SetLogPath(DefaultTunnelLogPath());
  const HWND instance = MakeInstanceWindow(key);
  Form1->Show();
  // The About box stays hidden until asked for: made once the panel shows,
  // the panel does not wait for its texts to be measured.
  app.CreateForm(AboutBox);
  const int status = app.Run();
  DestroyWindow(instance);
  return status;
}

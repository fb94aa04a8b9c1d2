#include "platform/vcl/Application.h"

#include <windows.h>

#include <deque>

#include "platform/WinWindow.h"
#include "platform/text/Win1250.h"
#include "platform/vcl/WinForms.h"

TApplication* Application = nullptr;

namespace {

// The application's hidden top-level window: it runs queued calls and hears
// the end of the session (a message-only window would not).
constexpr wchar_t kAppClass[] = L"VantrelixApplication";
constexpr UINT kRunQueued = WM_APP + 1;

std::deque<std::function<void()>>& Queued() {
  static std::deque<std::function<void()>> queue;
  return queue;
}

HWND AppWindow = nullptr;

// Runs Call from the event loop, after the current message.
void Queue(std::function<void()> Call) {
  Queued().push_back(std::move(Call));
  PostMessageW(AppWindow, kRunQueued, 0, 0);
}

LRESULT CALLBACK AppProc(HWND Window, UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case kRunQueued:
      if (!Queued().empty()) {
        std::function<void()> call = std::move(Queued().front());
        Queued().pop_front();
        vcl::win::Guarded(call);
      }
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Once this returns the session may end the process: the save runs now.
      if (W && Application && Application->OnEndSession) DispatchEvent(Application->OnEndSession);
      return 0;
    default:
      return DefWindowProcW(Window, Msg, W, L);
  }
}

}  // namespace

void DispatchEvent(const std::function<void()>& Handler) {
  if (!Handler) return;
  if (!Application) return Handler();
  try {
    Handler();
  } catch (...) {
    Application->HandleException(std::current_exception());
  }
  Application->ShowPendingErrorBox();
}

TApplication::TApplication(int& argc, char** argv) : TApplicationBase(argc, argv), vcl::TComponent(nullptr) {
  AppWindow = platform::MakeHiddenWindow(kAppClass, AppProc, nullptr);
  Application = this;
}

TApplication::~TApplication() {
  DestroyComponents();
  if (AppWindow) DestroyWindow(AppWindow);
  AppWindow = nullptr;
  Queued().clear();
  Application = nullptr;
}

int TApplication::Run() {
  if (FTerminated) return FExitCode;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab, the arrow keys and Enter move between a form's controls.
    const HWND form = vcl::win::ActiveForm();
    if (form && IsDialogMessageW(form, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return FExitCode;
}

void TApplication::Terminate(int ExitCode) {
  FTerminated = true;
  FExitCode = ExitCode;
  PostQuitMessage(ExitCode);
}

void TApplication::QueueErrorBox() {
  Queue([this] { ShowPendingErrorBox(); });
}

void TApplication::ShowErrorBox(const std::string& Title, const std::string& Text) {
  MessageBoxW(vcl::win::ActiveForm(), platform::WideFromWin1250(Text).c_str(),
              platform::WideFromWin1250(Title).c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::ShowNotice(vcl::HWND Owner, const std::string& Text, const std::string&) {
  // Shown once the loop runs, in front of the panel. Its own loop keeps the
  // program going while it stands.
  const std::wstring text = platform::WideFromWin1250(Text);
  const std::wstring title = platform::WideFromWin1250(FTitle);
  Queue([Owner, text, title] { MessageBoxW(Owner, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION); });
}

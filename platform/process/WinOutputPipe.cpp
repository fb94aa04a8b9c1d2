// The output pipe on Windows. An anonymous pipe cannot be waited on, so a
// thread of the pipe's own reads it, blocking, and hands what it read to the
// GUI thread through a window message; the GUI thread takes it from there,
// at most ReadPerTurn per message, as on Linux.
#include <fcntl.h>
#include <io.h>
#include <pthread.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/WinWindow.h"
#include "platform/process/OutputPipe.h"

namespace platform::process {

namespace {

constexpr UINT kData = WM_APP + 3;

// What the reading thread and the pipe share; the thread may outlive the pipe.
struct TShared {
  std::mutex Lock;
  std::string Data;
  bool Ended = false;
  bool Abandoned = false;
};

std::map<std::uint64_t, TOutputPipe*>& Pipes() {
  static std::map<std::uint64_t, TOutputPipe*> pipes;
  return pipes;
}

LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L);

HWND NoticeWindow() {
  static const HWND window = platform::MakeHiddenWindow(L"VantrelixOutputPipes", Proc);
  return window;
}

void ReadAll(HANDLE Read, std::shared_ptr<TShared> Shared, std::uint64_t Id) {
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    const bool ok = ReadFile(Read, buffer, sizeof buffer, &n, nullptr) && n > 0;
    {
      std::lock_guard<std::mutex> lock(Shared->Lock);
      if (Shared->Abandoned) break;
      if (ok)
        Shared->Data.append(buffer, n);
      else
        Shared->Ended = true;  // every writer has closed its end
    }
    PostMessageW(NoticeWindow(), kData, static_cast<WPARAM>(Id), 0);
    if (!ok) break;
  }
  CloseHandle(Read);
}

}  // namespace

class TOutputPipe::TWatch {
 public:
  std::shared_ptr<TShared> Shared = std::make_shared<TShared>();
  std::uint64_t Id = 0;
  std::thread Reader;

  void Abandon() {
    if (!Reader.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(Shared->Lock);
      Shared->Abandoned = true;
    }
    // The thread may block in ReadFile for as long as a writer lives: it is
    // woken where the system allows, and otherwise left to end by itself.
    CancelSynchronousIo(pthread_gethandle(Reader.native_handle()));
    Reader.detach();
  }
};

namespace {

LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg != kData) return DefWindowProcW(Wnd, Msg, W, L);
  const auto it = Pipes().find(W);
  // Drain takes what the thread has read, which is bounded by DrainLimit.
  if (it != Pipes().end()) it->second->Drain();
  return 0;
}

}  // namespace

TOutputPipe::TOutputPipe(std::function<void(std::string_view)> OnData, std::function<void()> OnEnd)
    : FOnData(std::move(OnData)), FOnEnd(std::move(OnEnd)), FWatch(std::make_unique<TWatch>()) {
  int fds[2];
  if (_pipe(fds, 64 * 1024, _O_BINARY | _O_NOINHERIT) != 0) return;
  FRead = fds[0];
  FWrite = fds[1];
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(FRead)),
                       GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    _close(FRead);
    _close(FWrite);
    FRead = FWrite = -1;
    return;
  }
  static std::uint64_t lastId = 0;
  FWatch->Id = ++lastId;
  Pipes()[FWatch->Id] = this;
  NoticeWindow();  // made on this thread, which runs its messages
  FWatch->Reader = std::thread(ReadAll, copy, FWatch->Shared, FWatch->Id);
}

TOutputPipe::~TOutputPipe() {
  CloseWriteEnd();
  End();
}

void TOutputPipe::CloseWriteEnd() {
  if (FWrite < 0) return;
  _close(FWrite);
  FWrite = -1;
}

void TOutputPipe::Drain() { Read(DrainLimit); }

void TOutputPipe::Read(std::size_t Limit) {
  if (FEnded || !FWatch->Reader.joinable()) return;
  std::string data;
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(FWatch->Shared->Lock);
    std::string& pending = FWatch->Shared->Data;
    const std::size_t n = std::min(Limit, pending.size());
    data = pending.substr(0, n);
    pending.erase(0, n);
    ended = FWatch->Shared->Ended && pending.empty();
    // What is left is taken at the next turn.
    if (!pending.empty()) PostMessageW(NoticeWindow(), kData, static_cast<WPARAM>(FWatch->Id), 0);
  }
  if (!data.empty() && FOnData) FOnData(data);
  if (!ended) return;
  End();
  if (FOnEnd) FOnEnd();
}

void TOutputPipe::End() {
  if (FWatch->Id) Pipes().erase(FWatch->Id);
  FWatch->Abandon();
  if (FRead >= 0) _close(FRead);
  FRead = -1;
  FEnded = true;
}

}  // namespace platform::process

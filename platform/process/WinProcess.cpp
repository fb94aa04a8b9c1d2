// The process layer on Windows: CreateProcessW, a job object per child so
// that no child outlives the program, waits on the process handle, and the
// child's end carried to the GUI thread as a window message.
// Process.h comes before windows.h: its constants carry the names that
// windows.h then defines as macros of the same values.
#include "platform/process/Process.h"
#include <windows.h>
#include <io.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/WinHandle.h"
#include "platform/process/Association.h"
#include "platform/process/CommandLine.h"
#include "platform/text/Win1250.h"

namespace platform::process {

namespace {

class WinChild;

// The hidden message-only window that receives "a watched child ended" from
// the thread pool's wait, so that OnEnded runs on the GUI thread, inside
// whatever message loop runs there.
class EndNotices {
 public:
  static EndNotices& Get() {
    static EndNotices notices;
    return notices;
  }
  HWND Window() const { return FWindow; }
  UINT_PTR Add(const std::shared_ptr<WinChild>& Child) {
    FWatched[++FLastId] = Child;
    return FLastId;
  }
  void Remove(UINT_PTR Id) { FWatched.erase(Id); }
  static constexpr UINT kEnded = WM_APP + 17;

 private:
  EndNotices() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VantrelixChildEnded";
    RegisterClassW(&wc);
    FWindow = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
  }
  static LRESULT CALLBACK Proc(HWND Window, UINT Message, WPARAM W, LPARAM L);

  HWND FWindow = nullptr;
  UINT_PTR FLastId = 0;
  std::map<UINT_PTR, std::weak_ptr<WinChild>> FWatched;
};

// The jobs of the children started with EndWithParent. They stay open until
// the program ends, however it ends: the system then closes the last handle
// of each, which kills whatever runs in it (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE).
std::vector<UniqueHandle>& LiveJobs() {
  static std::vector<UniqueHandle> jobs;
  return jobs;
}

UniqueHandle NewKillOnCloseJob() {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.Valid()) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits))
    job.Reset();
  return job;
}

class WinChild final : public IChild, public std::enable_shared_from_this<WinChild> {
 public:
  WinChild(DWORD Pid, UniqueHandle Process, HANDLE Job)
      : FPid(Pid), FProcess(std::move(Process)), FJob(Job) {}
  ~WinChild() override { StopWatching(); }

  int Pid() const override { return static_cast<int>(FPid); }
  int EventFd() const override { return -1; }  // Windows waits on Handle() instead
  HANDLE Handle() const { return FProcess.Get(); }

  bool WaitEnded(bool Infinite) override {
    return WaitForSingleObject(FProcess.Get(), Infinite ? INFINITE : 0) == WAIT_OBJECT_0;
  }

  bool ReadExitCode(std::uint32_t& Code) override {
    DWORD code = 0;
    if (!GetExitCodeProcess(FProcess.Get(), &code)) return false;
    Code = code;
    return true;
  }

  // The job takes the child's own children with it, as the process group does on Linux.
  bool Terminate(std::uint32_t Code) override {
    StopWatching();
    if (WaitEnded(false)) return false;
    const BOOL ended = FJob ? TerminateJobObject(FJob, Code) : TerminateProcess(FProcess.Get(), Code);
    if (!ended) return false;
    WaitEnded(true);
    return true;
  }

  void Watch(std::function<void()> OnEnded) override {
    StopWatching();
    if (!OnEnded) return;
    FOnEnded = std::move(OnEnded);
    FNotice = std::make_unique<Notice>(Notice{EndNotices::Get().Window(), 0});
    FNotice->Id = EndNotices::Get().Add(shared_from_this());
    if (!RegisterWaitForSingleObject(&FWait, FProcess.Get(), Ended, FNotice.get(), INFINITE,
                                     WT_EXECUTEONLYONCE)) {
      FWait = nullptr;
      StopWatching();
    }
  }

  // From the notice window: the child ended while watched.
  void Notified() {
    std::function<void()> handler = std::move(FOnEnded);
    StopWatching();
    if (handler) handler();
  }

 private:
  struct Notice {
    HWND Window;
    UINT_PTR Id;
  };

  static void CALLBACK Ended(PVOID Context, BOOLEAN /*TimedOut*/) {
    const auto* notice = static_cast<const Notice*>(Context);
    PostMessageW(notice->Window, EndNotices::kEnded, notice->Id, 0);
  }

  // Waits for a callback in flight, so the notice outlives every use of it;
  // a message already posted finds no watched child and is dropped.
  void StopWatching() {
    if (FWait) UnregisterWaitEx(FWait, INVALID_HANDLE_VALUE);
    FWait = nullptr;
    if (FNotice) EndNotices::Get().Remove(FNotice->Id);
    FNotice.reset();
    FOnEnded = nullptr;
  }

  DWORD FPid;
  UniqueHandle FProcess;
  HANDLE FJob;  // owned by LiveJobs(); null when the child may outlive the program
  HANDLE FWait = nullptr;
  std::unique_ptr<Notice> FNotice;
  std::function<void()> FOnEnded;
};

LRESULT CALLBACK EndNotices::Proc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message != kEnded) return DefWindowProcW(Window, Message, W, L);
  auto& watched = Get().FWatched;
  const auto it = watched.find(W);
  if (it == watched.end()) return 0;
  // Kept alive through its handler, which may drop the last other reference.
  if (std::shared_ptr<WinChild> child = it->second.lock()) child->Notified();
  return 0;
}

// The handles the child's standard streams are set to when its output is
// taken: input from NUL, output and errors to the given descriptor.
struct ChildStreams {
  UniqueHandle Input;
  UniqueHandle Output;
  bool Open(int Descriptor) {
    const auto target = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor));
    if (target == INVALID_HANDLE_VALUE) return false;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), target, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
      return false;
    Output.Reset(copy);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Input.Reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr));
    return Input.Valid();
  }
};

class WinProcess final : public IProcess {
 public:
  std::shared_ptr<IChild> Start(const StartRequest& Request) override {
    std::vector<std::string> args = SplitCommandLine(Request.CommandLine);
    int error = 0;
    const std::string program = FindProgram(args.front(), error);
    if (program.empty()) return Refused(static_cast<DWORD>(error));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(Request.ShowWindow);
    ChildStreams streams;
    const bool redirect = Request.Output >= 0;
    if (redirect) {
      if (!streams.Open(Request.Output)) return Refused(GetLastError());
      startup.dwFlags |= STARTF_USESTDHANDLES;
      startup.hStdInput = streams.Input.Get();
      startup.hStdOutput = startup.hStdError = streams.Output.Get();
    }
    // Suspended until it is in its job, so that nothing it starts escapes the job.
    DWORD flags = Request.CreationFlags | CREATE_NEW_PROCESS_GROUP;
    if (Request.EndWithParent) flags |= CREATE_SUSPENDED;

    const std::wstring application = WideFromWin1250(program);
    std::wstring commandLine = WideFromWin1250(Request.CommandLine);  // the child splits it itself
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, redirect, flags,
                        nullptr, nullptr, &startup, &info))
      return Refused(GetLastError());
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);

    HANDLE job = nullptr;
    if (Request.EndWithParent) {
      UniqueHandle own = NewKillOnCloseJob();
      if (!own.Valid() || !AssignProcessToJobObject(own.Get(), process.Get())) {
        const DWORD why = GetLastError();
        TerminateProcess(process.Get(), 1);
        return Refused(why);
      }
      job = own.Get();
      LiveJobs().push_back(std::move(own));
      ResumeThread(thread.Get());
    }
    return std::make_shared<WinChild>(info.dwProcessId, std::move(process), job);
  }

  int FindExecutable(const std::string& File, std::string& Program) override {
    int error = 0;
    const int result = FindAssociatedProgram(File, Program, error);
    if (result <= SE_ERR_MAX) FLastError = static_cast<std::uint32_t>(error);
    return result;
  }

  std::uint32_t LastError() const override { return FLastError; }

  std::optional<int> PumpMessages(IChild& Child) override {
    const HANDLE process = static_cast<WinChild&>(Child).Handle();
    for (;;) {
      const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
      if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return std::nullopt;
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      // A handler may have ended the child (Terminate) meanwhile.
      if (Child.WaitEnded(false)) return std::nullopt;
    }
  }

  void ProcessMessages() override {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {  // left for the application's own loop
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void ExitProgram(int Code) override { std::exit(Code); }

 private:
  std::shared_ptr<IChild> Refused(DWORD Error) {
    FLastError = Error;
    return nullptr;
  }

  std::uint32_t FLastError = 0;
};

}  // namespace

IProcess& Process() {
  static WinProcess process;
  return process;
}

}  // namespace platform::process

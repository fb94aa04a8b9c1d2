#include "execfile/Execfile.h"

#include <cstring>

#include "platform/process/Process.h"

namespace Execfile {

namespace pp = platform::process;

namespace {

constexpr std::uint32_t StartupInfoSize = 68;
constexpr std::uint32_t STARTF_USESHOWWINDOW = 1;

std::uint16_t ShowWindowOf(TWindowStyle Style) {
  switch (Style) {
    case wsNorm: return pp::SW_SHOWNORMAL;
    case wsMinimize: return pp::SW_SHOWMINIMIZED;
    case wsMaximize: return pp::SW_SHOWMAXIMIZED;
    case wsHide: return pp::SW_HIDE;
    case wsMinNoActivate: return pp::SW_SHOWMINNOACTIVE;
    case wsShowNoActivate: return pp::SW_SHOWNA;
  }
  return pp::SW_SHOWNORMAL;
}

std::uint32_t PriorityFlagOf(TPriorityClass Priority) {
  switch (Priority) {
    case pcNormal: return pp::NORMAL_PRIORITY_CLASS;
    case pcIdle: return pp::IDLE_PRIORITY_CLASS;
    case pcHigh: return pp::HIGH_PRIORITY_CLASS;
    case pcRealTime: return pp::REALTIME_PRIORITY_CLASS;
  }
  return pp::NORMAL_PRIORITY_CLASS;
}

InString Short(const std::string& Text) { return Text.substr(0, InStringMax); }

}  // namespace

TExecFile::TExecFile(vcl::TComponent* AOwner, pp::IProcess* AProcess)
    : vcl::TComponent(AOwner), FProcess(AProcess ? AProcess : &pp::Process()) {}

// The child runs on by itself; only the watch on it goes with the component.
TExecFile::~TExecFile() {
  if (FProcessInfo) FProcessInfo->Watch(nullptr);
}

void TExecFile::SetCommandLine(const std::string& Value) { FCommandLine = Short(Value); }

void TExecFile::SetParameters(const std::string& Value) { FParameters = Short(Value); }

std::string TExecFile::ErrorText() const {
  if (FErrorCode == 0) return {};
  return std::strerror(static_cast<int>(FErrorCode));
}

int TExecFile::ProcessId() const { return FProcessInfo ? FProcessInfo->Pid() : 0; }

bool TExecFile::Execute() {
  FStartupInfo = TStartupInfo{};
  FStartupInfo.cb = StartupInfoSize;
  FStartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  FStartupInfo.wShowWindow = ShowWindowOf(FWindowStyle);
  FPriorityFlag = PriorityFlagOf(FPriority);

  // An empty Parameters still leaves the blank; the whole is cut at 255.
  bool started = StartChild(Short(FCommandLine + " " + FParameters));
  if (!started && FAssociate) {
    std::string program;
    if (FProcess->FindExecutable(FCommandLine, program) <= pp::SE_ERR_MAX) return Fail();
    FAssociatedProgram = program.substr(0, 256);
    started = StartChild(Short(FAssociatedProgram + " " + FCommandLine + " " + FParameters));
  }
  if (!started) return Fail();
  if (!FWait) {
    WatchChild();
    return true;
  }
  WaitForChild();
  return true;
}

bool TExecFile::StartChild(const std::string& Command) {
  pp::StartRequest request;
  request.CommandLine = Command;
  request.ShowWindow = FStartupInfo.wShowWindow;
  request.CreationFlags = FPriorityFlag | pp::CREATE_NEW_CONSOLE;
  // No child outlives the program: not even when it is killed or crashes.
  request.EndWithParent = true;
  request.Output = FOutput;
  std::shared_ptr<pp::IChild> child = FProcess->Start(request);
  if (!child) return false;
  // The earlier child runs on unwatched; it is no longer reachable from here.
  if (FProcessInfo) FProcessInfo->Watch(nullptr);
  FProcessInfo = std::move(child);
  return true;
}

bool TExecFile::Fail() {
  FErrorCode = FProcess->LastError();
  if (FOnFail) FOnFail(this);
  return false;
}

// The handler runs last: it may free this component.
void TExecFile::WatchChild() {
  FProcessInfo->Watch([this] {
    FProcessInfo->ReadExitCode(FExitCode);
    if (FOnEnded) FOnEnded(this);
  });
}

void TExecFile::WaitForChild() {
  // Kept by the wait itself: a handler run during the wait may start another child.
  std::shared_ptr<pp::IChild> child = FProcessInfo;
  FWaiting = true;
  FProcessEnded = false;
  if (FWaitStyle == wSuspend) {
    child->WaitEnded(true);
  } else {
    while (!FProcessEnded) {
      if (std::optional<int> quit = FProcess->PumpMessages(*child)) FProcess->ExitProgram(*quit);
      if (child->WaitEnded(false)) {
        FProcessEnded = true;
        FProcess->ProcessMessages();
      }
    }
  }
  FWaiting = false;
}

bool TExecFile::Terminate() {
  if (!FProcessInfo) return false;  // no child: both the read and the request fail
  FProcessInfo->ReadExitCode(FExitCode);
  return FProcessInfo->Terminate(FExitCode);
}

}  // namespace Execfile

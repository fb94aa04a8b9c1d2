#pragma once
// Unit Execfile: TExecFile, a non-visual component that starts one program as
// a child process with a chosen window state and priority class, can fall back
// to the program associated with the named file, can wait for the child, and
// can terminate the child it started last. A child never outlives the
// program that started it: it is killed when the program ends, however it
// ends. It reports failure through the
// result of Execute, the stored error code and OnFail; it never raises, shows
// or logs anything.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/Classes.h"

namespace platform::process {
class IProcess;
class IChild;
}  // namespace platform::process

namespace Execfile {

// Short text of at most 255 characters; assigning longer text keeps the first 255.
using InString = std::string;
constexpr std::size_t InStringMax = 255;

enum TWindowStyle : std::uint8_t {
  wsNorm,
  wsMinimize,
  wsMaximize,
  wsHide,
  wsMinNoActivate,
  wsShowNoActivate
};
enum TWaitStyle : std::uint8_t { wRegular, wSuspend };
enum TPriorityClass : std::uint8_t { pcNormal, pcIdle, pcHigh, pcRealTime };

// The start-up record each Execute fills: size 68, flags STARTF_USESHOWWINDOW
// and the show-window value chosen by WindowStyle.
struct TStartupInfo {
  std::uint32_t cb = 0;
  std::uint32_t dwFlags = 0;
  std::uint16_t wShowWindow = 0;
};

class TExecFile : public vcl::TComponent {
 public:
  // AProcess is the process layer to start children through; null means the
  // real one of this system. The component does not own it.
  explicit TExecFile(vcl::TComponent* AOwner, platform::process::IProcess* AProcess = nullptr);
  ~TExecFile() override;

  // Published properties, in the order a stored form records them.
  bool Associate() const { return FAssociate; }
  void SetAssociate(bool Value) { FAssociate = Value; }
  const InString& CommandLine() const { return FCommandLine; }
  void SetCommandLine(const std::string& Value);  // keeps the first 255 characters
  const InString& Parameters() const { return FParameters; }
  void SetParameters(const std::string& Value);  // keeps the first 255 characters
  TPriorityClass Priority() const { return FPriority; }
  void SetPriority(TPriorityClass Value) { FPriority = Value; }
  bool Wait() const { return FWait; }
  void SetWait(bool Value) { FWait = Value; }
  TWaitStyle WaitStyle() const { return FWaitStyle; }
  void SetWaitStyle(TWaitStyle Value) { FWaitStyle = Value; }
  TWindowStyle WindowStyle() const { return FWindowStyle; }
  void SetWindowStyle(TWindowStyle Value) { FWindowStyle = Value; }
  const vcl::TNotifyEvent& OnFail() const { return FOnFail; }
  void SetOnFail(vcl::TNotifyEvent Value) { FOnFail = std::move(Value); }

  // The descriptor that the next children's standard output and error go to
  // (standard input then comes from /dev/null); -1, the default, leaves them
  // as WindowStyle says. Not owned: the caller keeps it open over Execute.
  int Output() const { return FOutput; }
  void SetOutput(int Value) { FOutput = Value; }

  // Called from the event loop when the child last started by Execute (with
  // Wait False) ends by itself, after ExitCode() has taken its exit code.
  // Not called for a child that Terminate ended.
  const vcl::TNotifyEvent& OnEnded() const { return FOnEnded; }
  void SetOnEnded(vcl::TNotifyEvent Value) { FOnEnded = std::move(Value); }

  // True when the child was started (with Wait, only after it has ended);
  // False when no child was started: ErrorCode() then holds the system's
  // error and OnFail has been called.
  bool Execute();
  // True when the system accepted ending the child of the last successful start.
  bool Terminate();

  // Read-only state.
  std::uint32_t ErrorCode() const { return FErrorCode; }  // errno of the last failed start
  // The system's text for ErrorCode() ("No such file or directory"); empty while 0.
  std::string ErrorText() const;
  // Read by the last Terminate, or of the watched child that ended by itself.
  std::uint32_t ExitCode() const { return FExitCode; }
  bool Waiting() const { return FWaiting; }
  bool ProcessEnded() const { return FProcessEnded; }
  const std::string& AssociatedProgram() const { return FAssociatedProgram; }
  std::uint32_t PriorityFlag() const { return FPriorityFlag; }
  const TStartupInfo& StartupInfo() const { return FStartupInfo; }
  // Process id of the last successfully started child; 0 before any.
  int ProcessId() const;

 private:
  bool Fail();
  bool StartChild(const std::string& Command);
  void WaitForChild();
  void WatchChild();

  platform::process::IProcess* FProcess;
  bool FProcessEnded = false;
  bool FAssociate = false;
  TPriorityClass FPriority = pcNormal;
  std::uint32_t FPriorityFlag = 0;
  std::uint32_t FErrorCode = 0;
  std::uint32_t FExitCode = 0;
  bool FWaiting = false;
  bool FWait = false;
  TWaitStyle FWaitStyle = wRegular;
  vcl::TNotifyEvent FOnFail;
  vcl::TNotifyEvent FOnEnded;
  InString FCommandLine;
  InString FParameters;
  std::string FAssociatedProgram;
  TWindowStyle FWindowStyle = wsNorm;
  int FOutput = -1;
  TStartupInfo FStartupInfo;
  // The last successfully started child (null before any); shared so that a
  // wait in progress keeps its child even if a handler starts another.
  std::shared_ptr<platform::process::IChild> FProcessInfo;
};

}  // namespace Execfile

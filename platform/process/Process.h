#pragma once
// The narrow process layer the launcher is written against: start a program
// from one command line, find the program associated with a file, watch,
// wait for, read and end a child, and pump the GUI thread's events while a
// child runs. Process() is the real one on Linux; tests use a recording fake.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::process {

// Values the launcher speaks in (the Win32 ones, kept for their meaning).
constexpr std::uint32_t STILL_ACTIVE = 259;
constexpr std::uint32_t CREATE_NEW_CONSOLE = 0x10;
constexpr std::uint32_t NORMAL_PRIORITY_CLASS = 0x20;
constexpr std::uint32_t IDLE_PRIORITY_CLASS = 0x40;
constexpr std::uint32_t HIGH_PRIORITY_CLASS = 0x80;
constexpr std::uint32_t REALTIME_PRIORITY_CLASS = 0x100;
constexpr unsigned SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                   SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8;
// Association lookup answers above this are success.
constexpr int SE_ERR_MAX = 32;
constexpr int SE_ERR_FNF = 2;       // the file does not exist
constexpr int SE_ERR_NOASSOC = 31;  // nothing is associated with its type

struct StartRequest {
  std::string CommandLine;           // split into arguments as Windows splits a command line
  unsigned ShowWindow = SW_SHOWNORMAL;  // SW_HIDE: no terminal, standard streams on /dev/null
  std::uint32_t CreationFlags = NORMAL_PRIORITY_CLASS;  // a priority class, | CREATE_NEW_CONSOLE
  // The child is killed when the thread that starts it ends (the program's
  // main thread: when the program ends, however it ends, SIGKILL included).
  bool EndWithParent = false;
  // Where the child's standard output and error go (its standard input then
  // comes from /dev/null); -1 leaves them as ShowWindow says. Not owned.
  int Output = -1;
};

// One started child. Its handle stays open for as long as this object lives,
// so the child can never be mistaken for another process that reuses its pid.
class IChild {
 public:
  virtual ~IChild() = default;
  virtual int Pid() const = 0;
  // A descriptor that becomes readable when the child ends (-1 when there is none).
  virtual int EventFd() const = 0;
  // Tests whether the child has ended, at once or waiting as long as it takes;
  // an ended child is reaped.
  virtual bool WaitEnded(bool Infinite) = 0;
  // STILL_ACTIVE while the child runs, else its exit code; false when unreadable.
  virtual bool ReadExitCode(std::uint32_t& Code) = 0;
  // Ends the child and everything in its process group, reaps it and stops
  // watching; later reads give Code. False once the child had already ended.
  virtual bool Terminate(std::uint32_t Code) = 0;
  // OnEnded is called from the event loop when the child ends by itself (it
  // has been reaped by then); an empty function stops watching.
  virtual void Watch(std::function<void()> OnEnded) = 0;
};

class IProcess {
 public:
  virtual ~IProcess() = default;
  // The started child, or null with LastError() set (2 for a missing program).
  virtual std::shared_ptr<IChild> Start(const StartRequest& Request) = 0;
  // The program associated with File: above SE_ERR_MAX with Program set, or
  // SE_ERR_FNF / SE_ERR_NOASSOC with LastError() set.
  virtual int FindExecutable(const std::string& File, std::string& Program) = 0;
  // The error of the last failed call, as errno.
  virtual std::uint32_t LastError() const = 0;
  // Dispatches the GUI thread's events, sleeping while none come, until
  // Child ends or a quit request is taken; answers the quit's exit code.
  virtual std::optional<int> PumpMessages(IChild& Child) = 0;
  // Lets the application handle the events pending now, once.
  virtual void ProcessMessages() = 0;
  // Ends the whole program with Code (normal end-of-program clean-up runs).
  virtual void ExitProgram(int Code) = 0;
};

// The real process layer of this system.
IProcess& Process();

}  // namespace platform::process

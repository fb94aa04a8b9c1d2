#pragma once
// A recording process layer for the launcher's tests: it produces on demand
// what a real system will not (a refused start, any association answer, a
// quit request during the wait) and logs every call in order.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/Process.h"

namespace fake {

namespace pp = platform::process;

// What ExitProgram throws, so a test sees the program end instead of a return.
struct ProgramExit {
  int Code;
};

class FakeChild : public pp::IChild {
 public:
  FakeChild(int Pid, std::vector<std::string>& Log) : FPid(Pid), FLog(Log) {}
  int Pid() const override { return FPid; }
  int EventFd() const override { return -1; }
  bool WaitEnded(bool Infinite) override {
    FLog.push_back(Infinite ? "WaitEnded(infinite)" : "WaitEnded(0)");
    if (Infinite) Ended = true;  // an unlimited wait returns once the child has ended
    return Ended;
  }
  bool ReadExitCode(std::uint32_t& Code) override {
    FLog.push_back("ReadExitCode");
    Code = Ended ? ExitCode : pp::STILL_ACTIVE;
    return true;
  }
  bool Terminate(std::uint32_t Code) override {
    FLog.push_back("Terminate(" + std::to_string(Code) + ")");
    OnEnded = nullptr;
    if (Ended) return false;
    Ended = true;
    ExitCode = Code;
    return true;
  }
  void Watch(std::function<void()> Handler) override { OnEnded = std::move(Handler); }

  // The child ends by itself; a watcher hears of it as the event loop would tell it.
  void EndByItself(std::uint32_t Code) {
    Ended = true;
    ExitCode = Code;
    if (auto handler = std::move(OnEnded)) handler();
  }

  bool Ended = false;
  std::uint32_t ExitCode = 0;
  std::function<void()> OnEnded;

 private:
  int FPid;
  std::vector<std::string>& FLog;
};

class FakeProcess : public pp::IProcess {
 public:
  std::shared_ptr<pp::IChild> Start(const pp::StartRequest& Request) override {
    Log.push_back("Start(" + Request.CommandLine + ")");
    Starts.push_back(Request);
    std::uint32_t refusal = 0;
    if (!Refusals.empty()) {
      refusal = Refusals.front();
      Refusals.pop_front();
    }
    if (refusal) {
      Error = refusal;
      return nullptr;
    }
    Child = std::make_shared<FakeChild>(1000 + static_cast<int>(Starts.size()), Log);
    return Child;
  }
  int FindExecutable(const std::string& File, std::string& Program) override {
    Log.push_back("FindExecutable(" + File + ")");
    if (LookupResult > pp::SE_ERR_MAX)
      Program = LookupProgram;
    else
      Error = LookupError;
    return LookupResult;
  }
  std::uint32_t LastError() const override { return Error; }
  // Each call runs the next scripted step ("a message"); with none left the child ends.
  std::optional<int> PumpMessages(pp::IChild&) override {
    Log.push_back("PumpMessages");
    if (Messages.empty()) {
      Child->Ended = true;
      return std::nullopt;
    }
    auto step = std::move(Messages.front());
    Messages.pop_front();
    return step();
  }
  void ProcessMessages() override { Log.push_back("ProcessMessages"); }
  void ExitProgram(int Code) override {
    Log.push_back("ExitProgram(" + std::to_string(Code) + ")");
    throw ProgramExit{Code};
  }

  // Script.
  std::deque<std::uint32_t> Refusals;  // errno per coming start; 0 starts it
  int LookupResult = 42;
  std::string LookupProgram = "/usr/bin/viewer";
  std::uint32_t LookupError = 2;
  std::deque<std::function<std::optional<int>()>> Messages;
  // Record.
  std::vector<std::string> Log;
  std::vector<pp::StartRequest> Starts;
  std::shared_ptr<FakeChild> Child;
  std::uint32_t Error = 0;
};

}  // namespace fake

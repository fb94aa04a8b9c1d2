#pragma once
// A process layer that starts nothing: it records each start and lets a test
// refuse starts and end children.
#include <memory>
#include <string>
#include <vector>

#include "platform/process/Process.h"

class TFakeChild : public platform::process::IChild {
 public:
  explicit TFakeChild(int Pid) : FPid(Pid) {}
  int Pid() const override { return FPid; }
  int EventFd() const override { return -1; }
  bool WaitEnded(bool) override { return Ended; }
  bool ReadExitCode(std::uint32_t& Code) override {
    Code = Ended ? 0 : platform::process::STILL_ACTIVE;
    return true;
  }
  bool Terminate(std::uint32_t) override {
    ++Terminated;
    OnEnded = nullptr;
    const bool wasRunning = !Ended;
    Ended = true;
    return wasRunning;
  }
  void Watch(std::function<void()> Callback) override { OnEnded = std::move(Callback); }
  // The child ends by itself.
  void End() {
    Ended = true;
    if (auto callback = OnEnded) callback();
  }

  bool Ended = false;
  int Terminated = 0;
  std::function<void()> OnEnded;

 private:
  int FPid;
};

class TFakeProcess : public platform::process::IProcess {
 public:
  std::vector<std::string> CommandLines;  // of every start, refused ones too
  std::vector<std::shared_ptr<TFakeChild>> Children;
  std::uint32_t RefuseWith = 0;  // an errno: the next starts fail with it

  std::shared_ptr<platform::process::IChild> Start(
      const platform::process::StartRequest& Request) override {
    CommandLines.push_back(Request.CommandLine);
    ShowWindow.push_back(Request.ShowWindow);
    Outputs.push_back(Request.Output);
    if (RefuseWith) {
      FLastError = RefuseWith;
      return nullptr;
    }
    Children.push_back(std::make_shared<TFakeChild>(1000 + static_cast<int>(Children.size())));
    return Children.back();
  }
  int FindExecutable(const std::string&, std::string&) override {
    FLastError = 2;
    return platform::process::SE_ERR_FNF;
  }
  std::uint32_t LastError() const override { return FLastError; }
  std::optional<int> PumpMessages(platform::process::IChild&) override { return std::nullopt; }
  void ProcessMessages() override {}
  void ExitProgram(int) override {}

  std::vector<unsigned> ShowWindow;
  std::vector<int> Outputs;  // the descriptor each start was given for its output

 private:
  std::uint32_t FLastError = 0;
};

#include "platform/process/Process.h"

#include <cerrno>
#include <cstdlib>

namespace platform::process {

namespace {

// Placeholder until the Linux layer lands: every start is refused.
class LinuxProcess final : public IProcess {
 public:
  std::shared_ptr<IChild> Start(const StartRequest&) override {
    FLastError = ENOSYS;
    return nullptr;
  }
  int FindExecutable(const std::string&, std::string&) override {
    FLastError = ENOSYS;
    return SE_ERR_NOASSOC;
  }
  std::uint32_t LastError() const override { return FLastError; }
  std::optional<int> PumpMessages(IChild&) override { return std::nullopt; }
  void ProcessMessages() override {}
  void ExitProgram(int Code) override { std::exit(Code); }

 private:
  std::uint32_t FLastError = 0;
};

}  // namespace

IProcess& Process() {
  static LinuxProcess process;
  return process;
}

}  // namespace platform::process

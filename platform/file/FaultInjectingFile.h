#pragma once
// A file that passes every operation on to another one, except the one
// operation it was told to fail: that one does nothing and leaves the chosen
// code pending, as a failure of the real file would. Tests use it to fail
// each step of the settings engine in turn.
//
// It can also stand for a process that dies: from the chosen write call on,
// nothing more reaches the disk and every operation throws SimulatedCrash.
// The write call it dies in is torn: a block write puts only its first half
// down.
//
// A file made by NewFile (the journal) shares the counts and the plans of
// the file that made it, so a sweep covers both.
#include <map>
#include <memory>

#include "platform/file/File.h"

namespace platform {

// Thrown by every operation once the process is taken as dead.
struct SimulatedCrash {};

class FaultInjectingFile : public File {
 public:
  explicit FaultInjectingFile(std::unique_ptr<File> inner);

  // The k-th operation from now (1 for the next one) fails with code. Calls
  // add up: each one arms one more failing operation.
  // TakeError, RaiseIfPending and Stamp are not operations and are not counted.
  void FailAt(int64_t k, int code);
  // Operations passed on or failed since construction.
  int64_t Operations() const { return plan_->operations; }

  // The k-th write call from now (1 for the next one) is the last: the ones
  // that change a file or its folder (WriteBlock, Cut, Reserve, Create,
  // Remove, Sync) count.
  void CrashAtWrite(int64_t k);
  // Write calls passed on since construction.
  int64_t Writes() const { return plan_->writes; }
  bool Crashed() const { return plan_->crashed; }

  void Bind(const std::string& name) override;
  void OpenExisting() override;
  void Create() override;
  void OpenReadOnly() override;
  void Close() override;
  int32_t Size() override;
  void SetPosition(int32_t offset) override;
  bool AtEnd() override;
  int32_t ReadBlock(void* buffer, int32_t count) override;
  int32_t WriteBlock(const void* buffer, int32_t count) override;
  void Cut() override;
  void Reserve(int32_t size) override;
  FileStamp Stamp() override;
  void Sync() override;
  void Remove() override;
  std::unique_ptr<File> NewFile() override;

 private:
  struct Plan {
    int64_t operations = 0;
    std::map<int64_t, int> failures;  // operation number to its code
    int64_t writes = 0;
    int64_t crash_at = 0;  // write call number; 0 for none
    bool crashed = false;
  };
  FaultInjectingFile(std::unique_ptr<File> inner, std::shared_ptr<Plan> plan);

  // Counts the operation; true when it is the one to fail (its code is then pending).
  bool Injected();
  // Counts a write call; true when the process dies in it (it is then marked dead).
  bool DiesHere();
  // Moves a failure of the inner file to this one's pending code.
  template <typename R>
  R Pass(R result);
  void Pass();

  std::unique_ptr<File> inner_;
  std::shared_ptr<Plan> plan_;
};

}  // namespace platform

#pragma once
// A file that passes every operation on to another one, except the one
// operation it was told to fail: that one does nothing and leaves the chosen
// code pending, as a failure of the real file would. Tests use it to fail
// each step of the settings engine in turn.
#include <map>
#include <memory>

#include "platform/file/File.h"

namespace platform {

class FaultInjectingFile : public File {
 public:
  explicit FaultInjectingFile(std::unique_ptr<File> inner);

  // The k-th operation from now (1 for the next one) fails with code. Calls
  // add up: each one arms one more failing operation.
  // TakeError, RaiseIfPending and Stamp are not operations and are not counted.
  void FailAt(int64_t k, int code);
  // Operations passed on or failed since construction.
  int64_t Operations() const { return operations_; }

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

 private:
  // Counts the operation; true when it is the one to fail (its code is then pending).
  bool Injected();
  // Moves a failure of the inner file to this one's pending code.
  template <typename R>
  R Pass(R result);
  void Pass();

  std::unique_ptr<File> inner_;
  int64_t operations_ = 0;
  std::map<int64_t, int> failures_;  // operation number to its code
};

}  // namespace platform

#pragma once
// The settings file over plain POSIX calls. The position is kept here and
// every block goes through pread/pwrite, so moving it costs no system call.
#include <sys/types.h>

#include "platform/file/File.h"

namespace platform {

// The engine's code for an errno value: the named codes through one table,
// every other value as kErrnoCodeBase + errno.
int IoCodeFromErrno(int err);

class PosixFile : public File {
 public:
  PosixFile() = default;
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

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
  void Open(int flags);
  void Release();
  bool CheckOpen();
  void FailErrno(int err) { Fail(IoCodeFromErrno(err)); }

  std::string path_;
  int fd_ = -1;
  off_t position_ = 0;
  bool created_ = false;  // made by Create: its folder's entry still needs a sync
};

}  // namespace platform

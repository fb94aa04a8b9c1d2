#pragma once
// The settings file over the Win32 file API. The position is kept here and
// set on the handle (SetFilePointerEx) before each block, so moving it alone
// costs no system call. A failure leaves GetLastError's code pending as it
// is: the engine's named codes are the system's own numbers.
#include <windows.h>

#include "platform/WinHandle.h"
#include "platform/file/File.h"

namespace platform {

class WinFile : public File {
 public:
  WinFile() = default;
  WinFile(const WinFile&) = delete;
  WinFile& operator=(const WinFile&) = delete;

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
  void Open(DWORD access, DWORD disposition);
  bool CheckOpen();
  bool MoveTo(int64_t offset);
  bool QuerySize(int64_t& size);
  void WriteZeros(int64_t from, int64_t to);
  void FailLast() { Fail(static_cast<int>(GetLastError())); }

  std::wstring path_;
  UniqueHandle handle_;
  int64_t position_ = 0;
};

}  // namespace platform

#include "platform/file/WinFile.h"

#include <algorithm>
#include <climits>

#include "platform/text/Win1250.h"

namespace platform {

std::string SystemErrorText(int code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 ? std::string(text, n) : std::string();
  LocalFree(text);
  // The system's texts end in a full stop and CR LF.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' '))
    message.pop_back();
  return message.empty() ? "I/O error" : message;
}

std::unique_ptr<File> NewSystemFile() { return std::make_unique<WinFile>(); }

void WinFile::Bind(const std::string& name) {
  path_ = WideFromWin1250(name);
  if (path_.empty()) return;
  // Resolved now, so that a later change of the current folder does not move the file.
  const DWORD n = GetFullPathNameW(path_.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  const DWORD m = n ? GetFullPathNameW(path_.c_str(), n, full.data(), nullptr) : 0;
  if (m == 0 || m >= n) {
    FailLast();
    return;
  }
  full.resize(m);
  path_ = std::move(full);
}

void WinFile::Open(DWORD access, DWORD disposition) {
  handle_.Reset();
  // Shared every way and without a lock: other programs may read, write,
  // rename or delete the file meanwhile. A folder is refused with code 5.
  HANDLE h = CreateFileW(path_.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    FailLast();
    return;
  }
  handle_.Reset(h);
  position_ = 0;
}

void WinFile::OpenExisting() { Open(GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING); }

void WinFile::Create() { Open(GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS); }

void WinFile::OpenReadOnly() { Open(GENERIC_READ, OPEN_EXISTING); }

void WinFile::Close() {
  if (!CheckOpen()) return;
  if (!CloseHandle(handle_.Release())) FailLast();
}

bool WinFile::CheckOpen() {
  if (handle_.Valid()) return true;
  Fail(kFileNotOpen);
  return false;
}

bool WinFile::MoveTo(int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (SetFilePointerEx(handle_.Get(), to, nullptr, FILE_BEGIN)) return true;
  FailLast();
  return false;
}

bool WinFile::QuerySize(int64_t& size) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(handle_.Get(), &s)) {
    FailLast();
    return false;
  }
  size = s.QuadPart;
  return true;
}

int32_t WinFile::Size() {
  if (!CheckOpen()) return 0;
  int64_t size = 0;
  if (!QuerySize(size)) return 0;
  if (size > INT32_MAX) {  // the engine counts in 32-bit offsets
    Fail(ERROR_FILE_TOO_LARGE);
    return 0;
  }
  return static_cast<int32_t>(size);
}

void WinFile::SetPosition(int32_t offset) {
  if (!CheckOpen()) return;
  if (offset < 0) {
    Fail(ERROR_NEGATIVE_SEEK);
    return;
  }
  position_ = offset;
}

bool WinFile::AtEnd() {
  if (!CheckOpen()) return true;
  int64_t size = 0;
  if (!QuerySize(size)) return true;
  return position_ >= size;
}

int32_t WinFile::ReadBlock(void* buffer, int32_t count) {
  if (!CheckOpen() || !MoveTo(position_)) return 0;
  auto* bytes = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!ReadFile(handle_.Get(), bytes + done, static_cast<DWORD>(count - done), &n, nullptr)) {
      FailLast();
      break;
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<int32_t>(n);
    position_ += n;
  }
  return done;
}

int32_t WinFile::WriteBlock(const void* buffer, int32_t count) {
  if (!CheckOpen() || !MoveTo(position_)) return 0;
  const auto* bytes = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(handle_.Get(), bytes + done, static_cast<DWORD>(count - done), &n, nullptr)) {
      FailLast();
      break;
    }
    if (n == 0) {  // written short without a reason: the runtime library's "disk full"
      Fail(kDiskFull);
      break;
    }
    done += static_cast<int32_t>(n);
    position_ += n;
  }
  return done;
}

void WinFile::Cut() {
  if (!CheckOpen() || !MoveTo(position_)) return;
  if (!SetEndOfFile(handle_.Get())) FailLast();
}

// The room is allocated first (a full disk fails here, before any byte
// moves), then the end is set, which fills the new part with zeros. Where
// the system cannot allocate (Wine), zeros are written over the new part
// instead, which takes the room just as well.
void WinFile::Reserve(int32_t size) {
  if (!CheckOpen()) return;
  int64_t current = 0;
  if (!QuerySize(current)) return;
  if (size <= current) return;
  FILE_ALLOCATION_INFO room;
  room.AllocationSize.QuadPart = size;
  if (!SetFileInformationByHandle(handle_.Get(), FileAllocationInfo, &room, sizeof room)) {
    const DWORD error = GetLastError();
    if (error != ERROR_CALL_NOT_IMPLEMENTED && error != ERROR_INVALID_PARAMETER &&
        error != ERROR_NOT_SUPPORTED) {
      Fail(static_cast<int>(error));
      return;
    }
    WriteZeros(current, size);
    return;
  }
  if (!MoveTo(size)) return;
  if (!SetEndOfFile(handle_.Get())) FailLast();
}

void WinFile::WriteZeros(int64_t from, int64_t to) {
  static const char kZeros[4096] = {};
  if (!MoveTo(from)) return;
  while (from < to) {
    const DWORD part = static_cast<DWORD>(std::min<int64_t>(to - from, sizeof kZeros));
    DWORD n = 0;
    if (!WriteFile(handle_.Get(), kZeros, part, &n, nullptr)) {
      FailLast();
      return;
    }
    if (n == 0) {
      Fail(kDiskFull);
      return;
    }
    from += n;
  }
}

FileStamp WinFile::Stamp() {
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle_.Valid() || !GetFileInformationByHandle(handle_.Get(), &info)) return {};
  const int64_t size = (int64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  const int64_t ticks =  // 100 ns units
      static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                           info.ftLastWriteTime.dwLowDateTime);
  return {size, ticks * 100, true};
}

void WinFile::Sync() {
  if (!CheckOpen()) return;
  if (!FlushFileBuffers(handle_.Get())) FailLast();
}

// The file is shared for deletion, so it goes even while another program holds it open.
void WinFile::Remove() {
  handle_.Reset();
  if (!DeleteFileW(path_.c_str())) FailLast();
}

std::unique_ptr<File> WinFile::NewFile() { return std::make_unique<WinFile>(); }

}  // namespace platform

#pragma once
// One file in units of bytes, with the pending I/O error code of the settings
// engine: a failing operation leaves its code pending, a later operation that
// succeeds leaves that code in place, and the code comes out either through
// TakeError (into a status) or through RaiseIfPending (as an EInOutError).
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// The I/O error codes the engine knows by number. On Windows they are the
// system's own error codes (2, 3, 4, 5 and every other code as GetLastError
// gives it; a full disk is 112 there, 101 only for a write that fell short).
// On Linux the named errno values map to them and every other failure gets
// kErrnoCodeBase + errno, which stays clear of these and whose low byte is
// never 0, so a status byte cut from it never reads as success.
enum IoCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  // Windows: another program has the file open and lets no one else write
  // it. No Linux failure maps to it.
  kSharingViolation = 32,
  kDiskFull = 101,
  kFileNotOpen = 103,
  kInvalidInput = 106,
};
constexpr int kErrnoCodeBase = 256;

// The system's text for a code: a fixed text for the named codes, the
// system's own text (SystemErrorText) for the others.
std::string IoErrorText(int code);
// The system's text for a code that is not one of the named ones; each
// system's file implementation gives it.
std::string SystemErrorText(int code);

// The raised I/O failure. Its message is the code's text and the code,
// e.g. "Disk full (I/O error 101)".
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int code);
  int ErrorCode;
};

// What tells the engine that another program changed the file: its size and
// its modification time. A query that failed gives a stamp equal to no other.
struct FileStamp {
  int64_t size = -1;
  int64_t mtime_ns = -1;
  bool valid = false;
  bool operator==(const FileStamp& other) const {
    return valid && other.valid && size == other.size && mtime_ns == other.mtime_ns;
  }
};

class File {
 public:
  virtual ~File() = default;

  // Remembers the name; a relative name is resolved against the current directory now.
  virtual void Bind(const std::string& name) = 0;
  // Opens the bound file for reading and writing at position 0, without a lock.
  virtual void OpenExisting() = 0;
  // Creates the bound file, or empties it, open as OpenExisting leaves it.
  virtual void Create() = 0;
  // Opens the bound file for reading only, at position 0 (writes then fail).
  virtual void OpenReadOnly() = 0;
  virtual void Close() = 0;
  virtual int32_t Size() = 0;
  virtual void SetPosition(int32_t offset) = 0;
  virtual bool AtEnd() = 0;
  // Up to count bytes from the position; fewer at the end of the file is no failure.
  virtual int32_t ReadBlock(void* buffer, int32_t count) = 0;
  // count bytes at the position, extending the file where needed.
  virtual int32_t WriteBlock(const void* buffer, int32_t count) = 0;
  // Makes the position the end of the file.
  virtual void Cut() = 0;
  // Makes the file size bytes long with its space allocated, so that writes
  // below that size cannot fail for want of room; the bytes added are zeros.
  virtual void Reserve(int32_t size) = 0;
  // Size and modification time. Leaves the pending code alone.
  virtual FileStamp Stamp() = 0;
  // Hands the file's bytes to the disk: what was written survives a crash
  // of the machine once this returns.
  virtual void Sync() = 0;
  // Closes the bound file and deletes it.
  virtual void Remove() = 0;
  // A second, unbound file of the same kind (the settings file's journal
  // beside it); null where there can be none.
  virtual std::unique_ptr<File> NewFile() = 0;

  // The pending code (0 for none), cleared.
  int TakeError();
  // Throws EInOutError when a code is pending, clearing it.
  void RaiseIfPending();

 protected:
  void Fail(int code) { pending_ = code; }

 private:
  int pending_ = 0;
};

// The real file of this system: PosixFile on Linux, WinFile on Windows.
std::unique_ptr<File> NewSystemFile();

}  // namespace platform

#include "platform/file/File.h"

#include <cerrno>
#include <system_error>

namespace platform {

namespace {

struct ErrnoCode {
  int err;
  int code;
};

// The one table from the system's errors to the engine's codes.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},     {ENAMETOOLONG, kPathNotFound}, {ELOOP, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},  {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},      {EPERM, kAccessDenied},        {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},      {ETXTBSY, kAccessDenied},
    {ENOSPC, kDiskFull},          {EDQUOT, kDiskFull},
    {EBADF, kFileNotOpen},
    {EINVAL, kInvalidInput},
};

}  // namespace

int IoCodeFromErrno(int err) {
  for (const ErrnoCode& row : kErrnoCodes)
    if (row.err == err) return row.code;
  return kErrnoCodeBase + err;
}

std::string IoErrorText(int code) {
  switch (code) {
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Path not found";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "File access denied";
    case kDiskFull: return "Disk full";
    case kFileNotOpen: return "File not open";
    case kInvalidInput: return "Invalid input";
  }
  if (code > kErrnoCodeBase) return std::generic_category().message(code - kErrnoCodeBase);
  return "I/O error";
}

EInOutError::EInOutError(int code)
    : std::runtime_error(IoErrorText(code) + " (I/O error " + std::to_string(code) + ")"),
      ErrorCode(code) {}

int File::TakeError() {
  int code = pending_;
  pending_ = 0;
  return code;
}

void File::RaiseIfPending() {
  if (pending_ != 0) throw EInOutError(TakeError());
}

}  // namespace platform

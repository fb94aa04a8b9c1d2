#include "platform/file/File.h"

namespace platform {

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
  return SystemErrorText(code);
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

#include "platform/file/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <vector>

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

std::string SystemErrorText(int code) {
  if (code > kErrnoCodeBase) return std::generic_category().message(code - kErrnoCodeBase);
  return "I/O error";
}

std::unique_ptr<File> NewSystemFile() { return std::make_unique<PosixFile>(); }

PosixFile::~PosixFile() { Release(); }

void PosixFile::Bind(const std::string& name) {
  path_ = name;
  if (name.empty() || name.front() == '/') return;
  std::vector<char> dir(PATH_MAX);
  if (getcwd(dir.data(), dir.size()) == nullptr) {
    FailErrno(errno);
    return;
  }
  path_ = std::string(dir.data()) + "/" + name;
}

void PosixFile::Open(int flags) {
  Release();
  // No lock of any kind: other processes may read and write the file meanwhile.
  int fd;
  do fd = open(path_.c_str(), flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    FailErrno(errno);
    return;
  }
  // Opening for reading alone would also take a folder.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    FailErrno(EISDIR);
    return;
  }
  fd_ = fd;
  position_ = 0;
}

void PosixFile::OpenExisting() { Open(O_RDWR); }

void PosixFile::Create() {
  Open(O_RDWR | O_CREAT | O_TRUNC);
  created_ = fd_ >= 0;
}

void PosixFile::OpenReadOnly() { Open(O_RDONLY); }

void PosixFile::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void PosixFile::Close() {
  if (!CheckOpen()) return;
  int fd = fd_;
  fd_ = -1;  // Linux frees the descriptor even when close reports a failure
  if (close(fd) != 0 && errno != EINTR) FailErrno(errno);
}

bool PosixFile::CheckOpen() {
  if (fd_ >= 0) return true;
  Fail(kFileNotOpen);
  return false;
}

int32_t PosixFile::Size() {
  if (!CheckOpen()) return 0;
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    FailErrno(errno);
    return 0;
  }
  if (st.st_size > INT32_MAX) {  // the engine counts in 32-bit offsets
    FailErrno(EOVERFLOW);
    return 0;
  }
  return static_cast<int32_t>(st.st_size);
}

void PosixFile::SetPosition(int32_t offset) {
  if (!CheckOpen()) return;
  if (offset < 0) {
    FailErrno(EINVAL);
    return;
  }
  position_ = offset;
}

bool PosixFile::AtEnd() {
  if (!CheckOpen()) return true;
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    FailErrno(errno);
    return true;
  }
  return position_ >= st.st_size;
}

int32_t PosixFile::ReadBlock(void* buffer, int32_t count) {
  if (!CheckOpen()) return 0;
  auto* bytes = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd_, bytes + done, count - done, position_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FailErrno(errno);
      break;
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<int32_t>(n);
    position_ += n;
  }
  return done;
}

int32_t PosixFile::WriteBlock(const void* buffer, int32_t count) {
  if (!CheckOpen()) return 0;
  const auto* bytes = static_cast<const char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    ssize_t n = pwrite(fd_, bytes + done, count - done, position_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      FailErrno(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<int32_t>(n);
    position_ += n;
  }
  return done;
}

void PosixFile::Cut() {
  if (!CheckOpen()) return;
  int rc;
  do rc = ftruncate(fd_, position_);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) FailErrno(errno);
}

// Only the part past the present end is allocated: where the file system
// cannot allocate, the C library writes a byte into every block instead.
void PosixFile::Reserve(int32_t size) {
  if (!CheckOpen()) return;
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    FailErrno(errno);
    return;
  }
  if (size <= st.st_size) return;
  int rc;
  do rc = posix_fallocate(fd_, st.st_size, size - st.st_size);
  while (rc == EINTR);
  if (rc != 0) FailErrno(rc);
}

FileStamp PosixFile::Stamp() {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
  return {st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, true};
}

// A file just created also needs its folder synced, or a crash of the
// machine could lose its name while its bytes are safe.
void PosixFile::Sync() {
  if (!CheckOpen()) return;
  int rc;
  do rc = fsync(fd_);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    FailErrno(errno);
    return;
  }
  if (!created_) return;
  created_ = false;
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == 0 ? "/" : path_.substr(0, slash);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;  // the file's own bytes are safe; a folder we may not open stays as it is
  fsync(dir);
  close(dir);
}

void PosixFile::Remove() {
  Release();
  created_ = false;
  if (unlink(path_.c_str()) != 0) FailErrno(errno);
}

std::unique_ptr<File> PosixFile::NewFile() { return std::make_unique<PosixFile>(); }

}  // namespace platform

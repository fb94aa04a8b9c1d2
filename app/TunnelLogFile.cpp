#include "app/TunnelLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/UniqueFd.h"

// The log file on Linux: appended under a lock that is never waited for,
// reached without following links.

namespace {

using platform::UniqueFd;
using platform::WriteAll;

// Creates the folders of Path that are missing, each private to the user.
bool MakeFolders(const std::string& Path) {
  for (std::size_t slash = Path.find('/', 1); slash != std::string::npos;
       slash = Path.find('/', slash + 1)) {
    const std::string folder = Path.substr(0, slash);
    struct stat st {};
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST &&
        !(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return false;
  }
  return true;
}

// The log's folder, the last one of Path's folders, made when missing and
// opened without following a link: the folders above it are the user's
// (a home may well be a link), this one is the program's.
UniqueFd OpenLogFolder(const std::string& Path) {
  const std::size_t fileSlash = Path.rfind('/');
  const std::size_t folderSlash = fileSlash == 0 ? std::string::npos : Path.rfind('/', fileSlash - 1);
  if (fileSlash == std::string::npos || folderSlash == std::string::npos) return UniqueFd();
  if (!MakeFolders(Path.substr(0, folderSlash + 1))) return UniqueFd();
  const std::string above = folderSlash == 0 ? "/" : Path.substr(0, folderSlash);
  const std::string name = Path.substr(folderSlash + 1, fileSlash - folderSlash - 1);
  UniqueFd parent(open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.Get() < 0) return UniqueFd();
  if (mkdirat(parent.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
  return UniqueFd(openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Only a regular file of the user's with this one name is the log: a second
// name (a hard link) would carry the tunnel's lines, or the cut-back, to a
// file somewhere else.
bool IsOwnLog(const struct stat& St) {
  return S_ISREG(St.st_mode) && St.st_uid == geteuid() && St.st_nlink == 1;
}

bool PwriteAll(int Fd, std::string_view Text, off_t At) {
  while (!Text.empty()) {
    const ssize_t n = pwrite(Fd, Text.data(), Text.size(), At);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    Text.remove_prefix(static_cast<std::size_t>(n));
    At += n;
  }
  return true;
}

// Cuts the file to Kept where it stands, for a folder where no new file can
// be made. The lock held keeps other instances out meanwhile.
void CutInPlace(int Fd, std::string_view Kept) {
  const int flags = fcntl(Fd, F_GETFL);
  // An appending descriptor writes at the end whatever the offset asked for.
  if (flags < 0 || fcntl(Fd, F_SETFL, flags & ~O_APPEND) != 0) return;
  if (PwriteAll(Fd, Kept, 0)) {
    int rc;
    do rc = ftruncate(Fd, static_cast<off_t>(Kept.size()));
    while (rc != 0 && errno == EINTR);
  }
  fcntl(Fd, F_SETFL, flags);
}

// The newest Keep bytes of the file from a line start go to a new file that
// replaces it, so a failure on the way leaves the old file whole. Where no
// new file can be made (a read-only folder, a folder or a link in the new
// file's place), the file is cut where it stands: the size cap holds either way.
void CutBack(int Fd, int Folder, const std::string& Name, std::size_t Size, std::size_t Keep) {
  const off_t from = static_cast<off_t>(Size - Keep);
  std::string tail(Keep, '\0');
  ssize_t got;
  do got = pread(Fd, tail.data(), Keep, from);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return;
  tail.resize(static_cast<std::size_t>(got));
  const std::size_t lineStart = tail.find('\n');
  const std::string_view kept =
      lineStart == std::string::npos ? std::string_view() : std::string_view(tail).substr(lineStart + 1);
  const std::string temporary = Name + ".new";
  // A leftover of an earlier cut, or a name planted there, goes first: the
  // new file is made afresh, never opened through what stands there.
  unlinkat(Folder, temporary.c_str(), 0);
  UniqueFd out(openat(Folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.Get() >= 0) {
    const bool written = WriteAll(out.Get(), kept);
    out.Reset();
    if (written && renameat(Folder, temporary.c_str(), Folder, Name.c_str()) == 0) return;
    unlinkat(Folder, temporary.c_str(), 0);
  }
  CutInPlace(Fd, kept);
}

}  // namespace

std::string DefaultTunnelLogPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/vantrelix/tunnel.log";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/vantrelix/tunnel.log";
  return {};
}

TLogWrite AppendToLogFile(const std::string& Path, std::string_view Text, std::size_t MaxFileSize,
                          std::size_t KeptFileSize) {
  if (Path.empty()) return TLogWrite::Failed;
  const UniqueFd folder = OpenLogFolder(Path);
  if (folder.Get() < 0) return TLogWrite::Failed;
  const std::string name = Path.substr(Path.rfind('/') + 1);
  UniqueFd fd;
  struct stat held {};
  // Another instance's cut-back may replace the file between the open and
  // the lock: the text then goes to the new file.
  for (int attempt = 0;; ++attempt) {
    if (attempt == 3) return TLogWrite::Busy;
    // Not blocking: a fifo in the log's place must not hold the program up.
    fd.Reset(openat(folder.Get(), name.c_str(),
                    O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (fd.Get() < 0 || fstat(fd.Get(), &held) != 0 || !IsOwnLog(held)) return TLogWrite::Failed;
    // The program's only thread never waits for a lock another process holds.
    int rc;
    do rc = flock(fd.Get(), LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return errno == EWOULDBLOCK ? TLogWrite::Busy : TLogWrite::Failed;
    struct stat named {};
    if (fstatat(folder.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev)
      break;
  }
  // The log holds what the tunnel said about the user's servers: the user's alone.
  if ((held.st_mode & 07777) != 0600) fchmod(fd.Get(), 0600);
  const bool written = WriteAll(fd.Get(), Text);
  struct stat st {};
  if (fstat(fd.Get(), &st) == 0 && static_cast<std::size_t>(st.st_size) > MaxFileSize)
    CutBack(fd.Get(), folder.Get(), name, static_cast<std::size_t>(st.st_size), KeptFileSize);
  return written ? TLogWrite::Written : TLogWrite::Failed;
}


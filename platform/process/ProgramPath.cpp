// Finding a program on Linux: beside the running program, in
// ../libexec/vantrelix beside it, then in PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/process/CommandLine.h"

namespace platform::process {

namespace {

// 0 when Path is an executable regular file, else the errno that explains why not.
int Runnable(const std::string& Path) {
  struct stat st {};
  if (stat(Path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  return access(Path.c_str(), X_OK) == 0 ? 0 : errno;
}

}  // namespace

std::string OwnDirectory() {
  // The running program does not move; read its place once.
  static const std::string own = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string exe(buf, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
  }();
  return own;
}

std::vector<std::string> ProgramFolders(const std::string& Own, const std::string& Path) {
  std::vector<std::string> dirs;
  if (!Own.empty()) {
    dirs.push_back(Own);
    dirs.push_back(Own + "../libexec/vantrelix/");
  }
  for (std::size_t start = 0; start <= Path.size();) {
    std::size_t end = Path.find(':', start);
    if (end == std::string::npos) end = Path.size();
    std::string dir = Path.substr(start, end - start);
    // Empty and relative entries would mean the current directory: skipped.
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir + "/");
    start = end + 1;
  }
  return dirs;
}

std::string FindProgram(const std::string& Name, int& Error) {
  Error = ENOENT;
  if (Name.empty()) return {};
  if (Name.find('/') != std::string::npos) {
    Error = Runnable(Name);
    return Error == 0 ? Name : std::string();
  }
  const char* path = std::getenv("PATH");
  const std::vector<std::string> dirs = ProgramFolders(OwnDirectory(), path ? path : "");
  bool denied = false;
  for (const std::string& dir : dirs) {
    std::string candidate = dir + Name;
    int why = Runnable(candidate);
    if (why == 0) {
      Error = 0;
      return candidate;
    }
    denied = denied || why == EACCES;
  }
  Error = denied ? EACCES : ENOENT;
  return {};
}

}  // namespace platform::process

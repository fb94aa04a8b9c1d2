// Finding a program on Linux: beside the running program, then in PATH.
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

std::string FindProgram(const std::string& Name, int& Error) {
  Error = ENOENT;
  if (Name.empty()) return {};
  if (Name.find('/') != std::string::npos) {
    Error = Runnable(Name);
    return Error == 0 ? Name : std::string();
  }
  std::vector<std::string> dirs;
  if (std::string own = OwnDirectory(); !own.empty()) dirs.push_back(own);
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "";
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    std::string dir = rest.substr(start, end - start);
    // Empty and relative entries would mean the current directory: skipped.
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir + "/");
    start = end + 1;
  }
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

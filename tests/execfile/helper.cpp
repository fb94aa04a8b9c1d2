// A child for the launcher's tests. Driven by its environment (its arguments
// are what the tests look at):
//   EXECFILE_HELPER_RECORD      file to write what it saw into (then FILE.end when done)
//   EXECFILE_HELPER_SLEEP_MS    how long to live before exiting (default 0)
//   EXECFILE_HELPER_EXIT        exit code (default 0)
//   EXECFILE_HELPER_GRANDCHILD  when set, starts a grandchild that sleeps until killed
// It dies with the process that started it, so a failed test leaves nothing behind.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Link(const char* Path) {
  char buf[PATH_MAX];
  ssize_t n = readlink(Path, buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

long EnvNumber(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? std::strtol(v, nullptr, 10) : 0;
}

void WriteFile(const std::string& Path, const std::string& Text) {
  std::string tmp = Path + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fputs(Text.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), Path.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The signal the starter asked for, before this helper sets its own.
  int deathSignal = 0;
  prctl(PR_GET_PDEATHSIG, &deathSignal);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 1;  // the starter is already gone

  pid_t grandchild = 0;
  if (std::getenv("EXECFILE_HELPER_GRANDCHILD")) {
    grandchild = fork();
    if (grandchild == 0) {
      for (;;) pause();
    }
  }

  std::string out = "argc=" + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) out += "arg=" + std::string(argv[i]) + "\n";
  out += "exe=" + Link("/proc/self/exe") + "\n";
  out += "pid=" + std::to_string(getpid()) + "\n";
  out += "sid=" + std::to_string(getsid(0)) + "\n";
  out += "pgid=" + std::to_string(getpgid(0)) + "\n";
  errno = 0;
  out += "nice=" + std::to_string(getpriority(PRIO_PROCESS, 0)) + "\n";
  for (int fd = 0; fd < 3; ++fd) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    out += "fd" + std::to_string(fd) + "=" + Link(path.c_str()) + "\n";
    out += "tty" + std::to_string(fd) + "=" + std::to_string(isatty(fd)) + "\n";
  }
  out += "grandchild=" + std::to_string(grandchild) + "\n";
  out += "pdeathsig=" + std::to_string(deathSignal) + "\n";

  const char* record = std::getenv("EXECFILE_HELPER_RECORD");
  if (record) WriteFile(record, out);
  long ms = EnvNumber("EXECFILE_HELPER_SLEEP_MS");
  if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
  if (record) WriteFile(std::string(record) + ".end", "end\n");
  return static_cast<int>(EnvNumber("EXECFILE_HELPER_EXIT"));
}

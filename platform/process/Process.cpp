// The Linux process layer: children are started with posix_spawn and held by
// pidfds, so a child is only ever signalled while it is known not to have been
// reaped, and every child that ends is reaped by us.
#include "platform/process/Process.h"

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/process/Association.h"
#include "platform/process/CommandLine.h"
#include "platform/UniqueFd.h"

extern char** environ;

namespace platform::process {

namespace {

// Direct system calls: this C library declares its pidfd wrappers without C linkage.
int PidfdOpen(pid_t Pid) { return static_cast<int>(syscall(SYS_pidfd_open, Pid, 0)); }
int PidfdSendSignal(int Pidfd, int Signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, Pidfd, Signal, nullptr, 0));
}

// Reaps the child behind Pidfd if it has ended. Answers whether it was, with
// its exit code (128 + signal number for a child ended by a signal).
bool Reap(int Pidfd, bool Block, std::uint32_t& Code) {
  siginfo_t info{};
  int rc;
  do rc = waitid(P_PIDFD, static_cast<id_t>(Pidfd), &info, WEXITED | (Block ? 0 : WNOHANG));
  while (rc < 0 && errno == EINTR);
  if (rc < 0 || info.si_pid == 0) return false;
  Code = info.si_code == CLD_EXITED ? static_cast<std::uint32_t>(info.si_status)
                                    : 128u + static_cast<std::uint32_t>(info.si_status);
  return true;
}

// A child whose handle was dropped while it still ran. It is reaped as soon
// as the event loop hears it end, or else at the next start.
class Orphan {
 public:
  explicit Orphan(UniqueFd Pidfd) : FPidfd(std::move(Pidfd)) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      // Owned by the application object, so it never outlives it.
      FNotifier = new QSocketNotifier(FPidfd.Get(), QSocketNotifier::Read, app);
      QObject::connect(FNotifier, &QSocketNotifier::activated, [] { ReapOrphans(); });
    }
  }
  ~Orphan() {
    if (!FNotifier) return;
    FNotifier->setEnabled(false);  // before its descriptor closes
    FNotifier->deleteLater();      // it may be the one signalling now
  }
  Orphan(const Orphan&) = delete;
  Orphan& operator=(const Orphan&) = delete;
  bool Reaped() {
    std::uint32_t code;
    return Reap(FPidfd.Get(), false, code);
  }

  static void ReapOrphans();
  static std::vector<std::unique_ptr<Orphan>>& All() {
    static std::vector<std::unique_ptr<Orphan>> orphans;
    return orphans;
  }

 private:
  UniqueFd FPidfd;
  QPointer<QSocketNotifier> FNotifier;
};

void Orphan::ReapOrphans() {
  std::erase_if(All(), [](const std::unique_ptr<Orphan>& o) { return o->Reaped(); });
}

class LinuxChild final : public IChild {
 public:
  LinuxChild(pid_t Pid, UniqueFd Pidfd, bool OwnGroup)
      : FPid(Pid), FPidfd(std::move(Pidfd)), FOwnGroup(OwnGroup) {}

  ~LinuxChild() override {
    *FAlive = false;
    StopWatching();
    if (!FReaped && !WaitEnded(false))
      Orphan::All().push_back(std::make_unique<Orphan>(std::move(FPidfd)));
  }

  int Pid() const override { return FPid; }
  int EventFd() const override { return FPidfd.Get(); }

  bool WaitEnded(bool Infinite) override {
    if (!FReaped) FReaped = Reap(FPidfd.Get(), Infinite, FExitCode);
    return FReaped;
  }

  bool ReadExitCode(std::uint32_t& Code) override {
    Code = WaitEnded(false) ? FExitCode : STILL_ACTIVE;
    return true;
  }

  bool Terminate(std::uint32_t Code) override {
    StopWatching();
    if (WaitEnded(false)) return false;
    // The pidfd proves the child is not reaped yet, so its pid (and the group
    // named after it) cannot belong to anyone else while we signal.
    if (PidfdSendSignal(FPidfd.Get(), SIGKILL) != 0) return false;
    if (FOwnGroup) kill(-FPid, SIGKILL);
    std::uint32_t ignored;
    FReaped = Reap(FPidfd.Get(), true, ignored);
    FExitCode = Code;
    return true;
  }

  void Watch(std::function<void()> OnEnded) override {
    StopWatching();
    if (!OnEnded || FReaped || !QCoreApplication::instance()) return;
    FOnEnded = std::move(OnEnded);
    // Parented to the application object, so it goes with it at the latest.
    FNotifier = new QSocketNotifier(FPidfd.Get(), QSocketNotifier::Read,
                                    QCoreApplication::instance());
    QObject::connect(FNotifier, &QSocketNotifier::activated, [this] { Notified(); });
  }

 private:
  void Notified() {
    FNotifier->setEnabled(false);
    if (!WaitEnded(false)) return;
    std::function<void()> handler = std::move(FOnEnded);
    FOnEnded = nullptr;
    // The handler may drop this child; the notifier is then freed by the
    // event loop once its own signal has returned.
    std::shared_ptr<bool> alive = FAlive;
    FInNotify = true;
    handler();
    if (*alive) FInNotify = false;
  }

  void StopWatching() {
    FOnEnded = nullptr;
    if (!FNotifier) return;
    FNotifier->setEnabled(false);
    if (FInNotify)
      FNotifier->deleteLater();
    else
      delete FNotifier;
    FNotifier = nullptr;
  }

  pid_t FPid;
  UniqueFd FPidfd;
  bool FOwnGroup;
  bool FReaped = false;
  std::uint32_t FExitCode = STILL_ACTIVE;
  std::function<void()> FOnEnded;
  QPointer<QSocketNotifier> FNotifier;  // see StopWatching
  bool FInNotify = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

int NiceOf(std::uint32_t CreationFlags) {
  if (CreationFlags & REALTIME_PRIORITY_CLASS) return -20;
  if (CreationFlags & HIGH_PRIORITY_CLASS) return -10;
  if (CreationFlags & IDLE_PRIORITY_CLASS) return 19;
  return 0;
}

int OwnNice() {
  errno = 0;
  int own = getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? own : 0;
}

// The level a start falls back to when the user's limits refuse Nice: the
// nearest one they allow (a start never fails over its priority).
int NearestAllowedNice(int Nice) {
  int floor = OwnNice();
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) == 0) {
    int allowed = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 40
                      ? -20
                      : 20 - static_cast<int>(limit.rlim_cur);
    floor = std::min(floor, allowed);
  }
  return std::max(Nice, floor);
}

// Everything a start needs, prepared before the child exists.
struct Plan {
  std::string Program;
  std::vector<std::string> Args;
  std::vector<char*> Argv;
  bool NewSession = false;
  bool Hide = false;
  int Output = -1;  // stdout and stderr, when given
  int Nice = 0;
  int FallbackNice = 0;
  bool EndWithParent = false;
  pid_t Parent = 0;
};

// posix_spawn's attributes and file actions, released however the start ends.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The common start: the child keeps the nice value it inherits.
int SpawnInheritingNice(const Plan& P, pid_t& Pid) {
  SpawnSetup setup;
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (P.NewSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&setup.attr, flags);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  if (P.Output >= 0) {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, P.Output, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, P.Output, 2);
  } else if (P.Hide) {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
  }
  // Handles are not inherited: the child gets its standard streams only.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  return posix_spawn(&Pid, P.Program.c_str(), &setup.actions, &setup.attr, P.Argv.data(), environ);
}

// The forked child; only async-signal-safe calls from here to execve.
[[noreturn]] void RunChild(const Plan& P, int ErrorPipe) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (P.EndWithParent) {
    // Kept across execve. A parent that ended before this line is no longer
    // the parent: end here rather than run unowned.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != P.Parent) _exit(127);
  }
  if (P.NewSession) setsid();
  if (setpriority(PRIO_PROCESS, 0, P.Nice) != 0) setpriority(PRIO_PROCESS, 0, P.FallbackNice);
  if (P.Hide || P.Output >= 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      for (int fd = 0; fd < 3; ++fd)
        if (fd == 0 || P.Output < 0) dup2(null, fd);
      if (null > 2) close(null);
    }
  }
  if (P.Output >= 0) {
    dup2(P.Output, 1);
    dup2(P.Output, 2);
  }
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  execve(P.Program.c_str(), P.Argv.data(), environ);
  int error = errno;
  ssize_t ignored = write(ErrorPipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// A start at another nice value than the caller's, or one that must end with
// its parent: set in the child before the program runs, so it never runs a
// moment at the wrong level or unowned (posix_spawn can do neither).
int SpawnWithNice(const Plan& P, pid_t& Pid) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return errno;
  UniqueFd readEnd(pipefd[0]), writeEnd(pipefd[1]);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  Pid = fork();
  if (Pid == 0) RunChild(P, writeEnd.Get());
  int error = Pid < 0 ? errno : 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (error) return error;
  writeEnd = UniqueFd();
  ssize_t n;
  do n = read(readEnd.Get(), &error, sizeof error);
  while (n < 0 && errno == EINTR);
  if (n == sizeof error) {
    waitpid(Pid, nullptr, 0);  // the failed child, never seen by anyone else
    return error;
  }
  return 0;
}

class LinuxProcess final : public IProcess {
 public:
  std::shared_ptr<IChild> Start(const StartRequest& Request) override {
    Orphan::ReapOrphans();
    Plan plan;
    plan.Args = SplitCommandLine(Request.CommandLine);
    int error = 0;
    plan.Program = FindProgram(plan.Args.front(), error);
    if (plan.Program.empty()) return Refused(error);
    for (std::string& a : plan.Args) plan.Argv.push_back(a.data());
    plan.Argv.push_back(nullptr);
    plan.NewSession = (Request.CreationFlags & CREATE_NEW_CONSOLE) != 0;
    plan.Hide = Request.ShowWindow == SW_HIDE;
    plan.Output = Request.Output;
    plan.Nice = NiceOf(Request.CreationFlags);
    plan.EndWithParent = Request.EndWithParent;
    plan.Parent = getpid();

    pid_t pid = 0;
    if (plan.Nice == OwnNice() && !plan.EndWithParent) {
      error = SpawnInheritingNice(plan, pid);
    } else {
      plan.FallbackNice = NearestAllowedNice(plan.Nice);
      error = SpawnWithNice(plan, pid);
    }
    if (error != 0) return Refused(error);
    UniqueFd pidfd(PidfdOpen(pid));
    if (pidfd.Get() < 0) {
      error = errno;
      kill(pid, SIGKILL);  // not reaped yet, so still ours
      waitpid(pid, nullptr, 0);
      return Refused(error);
    }
    return std::make_shared<LinuxChild>(pid, std::move(pidfd), plan.NewSession);
  }

  int FindExecutable(const std::string& File, std::string& Program) override {
    int error = 0;
    int result = FindAssociatedProgram(File, Program, error);
    if (result <= SE_ERR_MAX) FLastError = static_cast<std::uint32_t>(error);
    return result;
  }

  std::uint32_t LastError() const override { return FLastError; }

  // QCoreApplication::exit (and quit, which ends in exit) leaves every event
  // loop of the thread with its code, this one included; a return that the
  // child's end did not cause is therefore a quit request.
  std::optional<int> PumpMessages(IChild& Child) override {
    if (!QCoreApplication::instance()) {
      pollfd p{Child.EventFd(), POLLIN, 0};
      while (poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      return std::nullopt;
    }
    QEventLoop loop;
    bool ended = false;
    QSocketNotifier notifier(Child.EventFd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
      ended = true;
      notifier.setEnabled(false);
      loop.quit();
    });
    int code = loop.exec();
    if (ended) return std::nullopt;
    return code;
  }

  void ProcessMessages() override {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
  }

  void ExitProgram(int Code) override { std::exit(Code); }

 private:
  std::shared_ptr<IChild> Refused(int Error) {
    FLastError = static_cast<std::uint32_t>(Error);
    return nullptr;
  }

  std::uint32_t FLastError = 0;
};

}  // namespace

IProcess& Process() {
  static LinuxProcess process;
  return process;
}

}  // namespace platform::process

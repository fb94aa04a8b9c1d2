// The real process layer, alone and under TExecFile, with real children
// (execfile_helper, built beside this test program).
#include <dirent.h>
#include <gio/gio.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execfile/Execfile.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"

using namespace Execfile;
namespace pp = platform::process;
namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// The bare name, with no folder, so the launcher's program lookup has to find it.
const char* const Helper = "execfile_helper";

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
 public:
  // A missing old value is remembered as an empty optional, so the destructor unsets the variable
  // instead of setting it to "".
  EnvGuard(const char* Name, const std::string& Value) : FName(Name) {
    if (const char* old = std::getenv(Name)) FOld = old;
    setenv(Name, Value.c_str(), 1);
  }
  ~EnvGuard() {
    if (FOld)
      setenv(FName.c_str(), FOld->c_str(), 1);
    else
      unsetenv(FName.c_str());
  }

 private:
  std::string FName;
  std::optional<std::string> FOld;
};

// Changes the whole process's current directory until the end of the scope.
class CwdGuard {
 public:
  explicit CwdGuard(const fs::path& Dir) : FOld(fs::current_path()) { fs::current_path(Dir); }
  ~CwdGuard() { fs::current_path(FOld); }

 private:
  fs::path FOld;
};

// Returns an empty string on any error, such as a missing link, through the error_code overload.
std::string Link(const std::string& Path) {
  std::error_code ec;
  return fs::read_symlink(Path, ec).string();
}

// What the helper saw: every "key=value" line, in order.
using Record = std::multimap<std::string, std::string>;

// Polls up to 1000 times at 10 ms, about 10 s. The helper writes to a ".tmp" file and renames it,
// so once the path exists the record is complete. Lines without '=' are skipped. A multimap keeps
// equal keys in insertion order, so the "arg" lines stay in argv order.
std::optional<Record> ReadRecord(const fs::path& Path) {
  // The helper writes its record at once after it starts; allow a slow machine.
  for (int i = 0; i < 1000 && !fs::exists(Path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(Path);
  if (!in) return std::nullopt;
  Record r;
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) r.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return r;
}

// equal_range returns the "arg" values in the order the helper wrote them, which is argv order,
// the program name first.
std::vector<std::string> Args(const Record& R) {
  std::vector<std::string> args;
  auto [b, e] = R.equal_range("arg");
  for (auto it = b; it != e; ++it) args.push_back(it->second);
  return args;
}

// The key must be in the record, since find's result is dereferenced unchecked.
int Number(const Record& R, const std::string& Key) { return std::stoi(R.find(Key)->second); }

// The state letter of a process in /proc, or 0 when it is gone.
char ProcState(int Pid) {
  // /proc/PID/stat reads like "123 (name) S 1 ...". The name may itself hold ')', so the last ')'
  // is searched for, and the state letter sits two characters after it. A vanished process leaves
  // the string empty, which gives 0.
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Polls for up to 500 × 10 ms, about 5 s.
bool GoneOrZombieOfOthers(int Pid) {
  for (int i = 0; i < 500; ++i) {
    char s = ProcState(Pid);
    if (s == 0 || s == 'Z') return true;  // a zombie here belongs to init, not to us
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Our own children in /proc: all of them, and those that are zombies.
std::pair<int, int> OwnChildren() {
  int all = 0, zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    int ppid;
    rest >> state >> ppid;
    if (ppid != getpid()) continue;
    ++all;
    zombies += state == 'Z';
  }
  return {all, zombies};
}

int OwnNice() {
  // getpriority may legitimately return -1, so errno is cleared first to let a caller tell an
  // error apart.
  errno = 0;
  return getpriority(PRIO_PROCESS, 0);
}

class TempDir {
 public:
  // mkdtemp rewrites the XXXXXX in place, hence the writable buffer, and creates the directory.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "execfile-XXXXXX").string();
    FPath = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

void CopyHelper(const fs::path& To) {
  fs::copy_file(pp::OwnDirectory() + Helper, To, fs::copy_options::overwrite_existing);
  // Replaces the copy's permissions with read, write and execute for the owner only.
  fs::permissions(To, fs::perms::owner_all);
}

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "test_process";
  static char* argv[] = {name, nullptr};
  // One application object serves every test that runs an event loop. Tests call App() before they
  // rely on timers or processEvents.
  static QCoreApplication* app = new QCoreApplication(argc, argv);  // lives for the whole run
  return *app;
}

// ---------------------------------------------------------------- splitting

struct SplitCase {
  std::string Line;
  std::vector<std::string> Args;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << "[" << c.Line << "]"; }

class SplitCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, AsWindowsSplitsIt) {
  EXPECT_EQ(pp::SplitCommandLine(GetParam().Line), GetParam().Args);
}

// Traced rules: spaces and tabs split arguments outside quotes, and a trailing space adds nothing.
// An empty line yields one empty argument. Backslashes are literal unless they precede a quote: 2n
// of them become n and the quote toggles quoting, while 2n+1 become n plus a literal quote. Inside
// quotes, "" gives a literal quote. An unclosed quote runs to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLine,
    testing::Values(
        SplitCase{"stunnel.exe ", {"stunnel.exe"}},
        SplitCase{"", {""}},
        SplitCase{"p a  b\tc", {"p", "a", "b", "c"}},
        SplitCase{R"("C:\Program Files\s.exe" -d 1)", {R"(C:\Program Files\s.exe)", "-d", "1"}},
        SplitCase{R"("my prog"x arg)", {"my progx", "arg"}},
        SplitCase{R"(p "b c" d)", {"p", "b c", "d"}},
        SplitCase{R"(p a\\b c\)", {"p", R"(a\\b)", R"(c\)"}},
        SplitCase{R"(p a\"b)", {"p", R"(a"b)"}},
        SplitCase{R"(p a\\\"b)", {"p", R"(a\"b)"}},
        SplitCase{R"(p a\\"b c")", {"p", R"(a\b c)"}},
        SplitCase{R"(p "a""b" "")", {"p", R"(a"b)", ""}},
        SplitCase{R"(p x"y z"w)", {"p", "xy zw"}},
        SplitCase{R"(p "open)", {"p", "open"}}));

// ---------------------------------------------------------------- lookup

class FindProgram : public testing::Test {
 protected:
  // Declared first so that Bin and Cwd, initialised after it, can use its path.
  TempDir Dir;
  fs::path Bin = Dir.Path() / "bin";
  fs::path Cwd = Dir.Path() / "cwd";
  void SetUp() override {
    fs::create_directories(Bin);
    fs::create_directories(Cwd);
  }
};

// The helper is also in Bin, which is first on PATH, yet the copy beside the test program wins.
// The error is set to 0 on success.
TEST_F(FindProgram, OwnDirectoryBeforePath) {
  CopyHelper(Bin / Helper);
  EnvGuard path("PATH", Bin.string() + ":/usr/bin:/bin");
  int error = -1;
  EXPECT_EQ(pp::FindProgram(Helper, error), pp::OwnDirectory() + Helper);
  EXPECT_EQ(error, 0);
}

TEST(ProgramFolders, OwnThenLibexecBesideItThenAbsolutePathEntries) {
  // The first argument is the program's own folder and the second is a PATH value. The result is
  // the own folder, then the libexec folder beside it, then each absolute PATH entry with '/'
  // added. Relative entries ("rel") and empty entries are dropped, while "/bin/." stays as
  // written.
  EXPECT_EQ(pp::ProgramFolders("/opt/v/bin/", "/usr/bin:rel::/bin/.:"),
            (std::vector<std::string>{"/opt/v/bin/", "/opt/v/bin/../libexec/vantrelix/", "/usr/bin/",
                                      "/bin/./"}));
  EXPECT_EQ(pp::ProgramFolders("", "/usr/bin"), std::vector<std::string>{"/usr/bin/"});
  EXPECT_EQ(pp::ProgramFolders("/usr/bin/", ""),
            (std::vector<std::string>{"/usr/bin/", "/usr/bin/../libexec/vantrelix/"}));
}

// A missing PATH folder is passed over, not an error.
TEST_F(FindProgram, ThenPath) {
  CopyHelper(Bin / "execfile_pathonly");
  EnvGuard path("PATH", "/nonexistent:" + Bin.string());
  int error = -1;
  EXPECT_EQ(pp::FindProgram("execfile_pathonly", error), (Bin / "execfile_pathonly").string());
}

TEST_F(FindProgram, NeverCurrentDirectory) {
  CopyHelper(Cwd / "execfile_cwdonly");
  CwdGuard cwd(Cwd);
  // Empty values, ".", empty entries and relative entries never make the lookup search the current
  // directory. Each case fails with ENOENT.
  for (std::string entries : {"", ".", ":", "/usr/bin::/bin", ".:cwd:/bin"}) {
    EnvGuard path("PATH", entries);
    int error = 0;
    EXPECT_EQ(pp::FindProgram("execfile_cwdonly", error), "") << "PATH=" << entries;
    EXPECT_EQ(error, ENOENT);
  }
  int error = -1;
  EXPECT_EQ(pp::FindProgram("./execfile_cwdonly", error), "./execfile_cwdonly");  // named as a path
}

// A file found but not executable reports EACCES rather than ENOENT. A missing absolute path
// reports ENOENT.
TEST_F(FindProgram, NotExecutableIsDenied) {
  std::ofstream(Bin / "execfile_plain") << "data";
  EnvGuard path("PATH", Bin.string());
  int error = 0;
  EXPECT_EQ(pp::FindProgram("execfile_plain", error), "");
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(pp::FindProgram((Bin / "execfile_missing").string(), error), "");
  EXPECT_EQ(error, ENOENT);
}

// ---------------------------------------------------------------- real children

class RealChild : public testing::Test {
 protected:
  // Every real child records what it saw and then sleeps 20 s, so each test that starts one must
  // end it. Members are destroyed in reverse order: the launcher first, then the environment is
  // restored, then the folder is removed.
  RealChild() { Exec.SetCommandLine(Helper); }
  std::optional<Record> Seen() { return ReadRecord(RecordPath); }
  // The ".end" file is written only after the helper's sleep, so it exists only if the helper ran
  // to its end and was not killed.
  bool Ended() const { return fs::exists(RecordPath.string() + ".end"); }

  TempDir Dir;
  fs::path RecordPath = Dir.Path() / "record";
  EnvGuard RecordEnv{"EXECFILE_HELPER_RECORD", RecordPath.string()};
  EnvGuard SleepEnv{"EXECFILE_HELPER_SLEEP_MS", "20000"};
  TExecFile Exec{nullptr};
};

// A hidden window gives the child /dev/null on all three streams, with none of them a terminal.
// The child leads its own session and process group and keeps this program's nice value at normal
// priority.
TEST_F(RealChild, TunnelCommandLineArrivesAsArguments) {
  Exec.SetCommandLine(std::string(Helper) + " -c -d 127.0.0.1:6667 -r irc.example.net:6657");
  Exec.SetWindowStyle(wsHide);
  ASSERT_TRUE(Exec.Execute());
  auto r = Seen();
  ASSERT_TRUE(r);
  EXPECT_THAT(Args(*r), ElementsAre(Helper, "-c", "-d", "127.0.0.1:6667", "-r",
                                    "irc.example.net:6657"));
  EXPECT_EQ(Number(*r, "pid"), Exec.ProcessId());
  EXPECT_EQ(Number(*r, "sid"), Exec.ProcessId());  // a new session of its own
  EXPECT_EQ(Number(*r, "pgid"), Exec.ProcessId());
  for (const char* fd : {"fd0", "fd1", "fd2"}) EXPECT_EQ(r->find(fd)->second, "/dev/null");
  for (const char* tty : {"tty0", "tty1", "tty2"}) EXPECT_EQ(r->find(tty)->second, "0");
  EXPECT_EQ(Number(*r, "nice"), OwnNice());
  EXPECT_TRUE(Exec.Terminate());
}

// A tunnel never outlives the program, even one killed with SIGKILL: the
// child is set to be killed when its parent ends, before it runs.
TEST_F(RealChild, ChildEndsWithTheProgram) {
  // The helper records the parent-death signal it inherited before it sets its own. Removing the
  // record makes the next Seen wait for the new child's file.
  for (TPriorityClass priority : {pcNormal, pcIdle}) {
    Exec.SetPriority(priority);
    ASSERT_TRUE(Exec.Execute());
    auto r = Seen();
    ASSERT_TRUE(r);
    EXPECT_EQ(Number(*r, "pdeathsig"), SIGKILL);
    EXPECT_TRUE(Exec.Terminate());
    fs::remove(RecordPath);
  }
}

// The process layer alone starts a child that outlives its parent unless asked.
TEST_F(RealChild, ProcessLayerEndsWithParentOnlyWhenAsked) {
  // With EndWithParent false the child inherits no parent-death signal, so it reads 0.
  for (bool endWithParent : {false, true}) {
    pp::StartRequest request;
    request.CommandLine = Helper;
    request.EndWithParent = endWithParent;
    std::shared_ptr<pp::IChild> child = pp::Process().Start(request);
    ASSERT_TRUE(child);
    auto r = Seen();
    ASSERT_TRUE(r);
    EXPECT_EQ(Number(*r, "pdeathsig"), endWithParent ? SIGKILL : 0);
    EXPECT_TRUE(child->Terminate(0));
    fs::remove(RecordPath);
  }
}

// The command line is built to be exactly 250 characters. Joined with a space and "abcdefgh" it
// makes 259, and cutting to 255 keeps 4 parameter characters. The quoted words and the escaped
// quote must come through the splitting intact.
TEST_F(RealChild, QuotingAndCutAt255) {
  std::string head = std::string(Helper) + R"( "two words" a\"b )";
  Exec.SetCommandLine(head + std::string(250 - head.size(), 'x'));
  Exec.SetParameters("abcdefgh");
  ASSERT_TRUE(Exec.Execute());
  auto r = Seen();
  ASSERT_TRUE(r);
  EXPECT_THAT(Args(*r), ElementsAre(Helper, "two words", R"(a"b)",
                                    std::string(250 - head.size(), 'x'), "abcd"));
  EXPECT_TRUE(Exec.Terminate());
}

// With the default window style the child's stdout and stderr point where this test program's do.
TEST_F(RealChild, NormalWindowKeepsParentStreams) {
  ASSERT_TRUE(Exec.Execute());
  auto r = Seen();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->find("fd1")->second, Link("/proc/self/fd/1"));
  EXPECT_EQ(r->find("fd2")->second, Link("/proc/self/fd/2"));
  EXPECT_TRUE(Exec.Terminate());
}

struct NiceCase {
  TPriorityClass Priority;
  int Nice;  // when the user's limits allow it
};
void PrintTo(const NiceCase& c, std::ostream* os) { *os << "nice " << c.Nice; }

class Priority : public RealChild, public testing::WithParamInterface<NiceCase> {};

// Expected values are absolute nice levels, so a test already niced is skipped. Lowering nice
// needs root or an RLIMIT_NICE of at least 40, since the floor is 20 minus the limit. Otherwise
// the child must land between the asked level and 0.
TEST_P(Priority, MapsToNiceOrNearestAllowed) {
  if (OwnNice() != 0) GTEST_SKIP() << "runs niced";
  Exec.SetPriority(GetParam().Priority);
  ASSERT_TRUE(Exec.Execute());  // a refused level never fails the start
  auto r = Seen();
  ASSERT_TRUE(r);
  int nice = Number(*r, "nice");
  rlimit limit{};
  getrlimit(RLIMIT_NICE, &limit);
  bool mayRaise = geteuid() == 0 || limit.rlim_cur >= 40;
  if (GetParam().Nice >= 0 || mayRaise)
    EXPECT_EQ(nice, GetParam().Nice);
  else
    EXPECT_TRUE(nice <= 0 && nice >= GetParam().Nice) << nice;
  EXPECT_TRUE(Exec.Terminate());
}

INSTANTIATE_TEST_SUITE_P(Cases, Priority,
                         testing::Values(NiceCase{pcNormal, 0}, NiceCase{pcIdle, 19},
                                         NiceCase{pcHigh, -10}, NiceCase{pcRealTime, -20}));

// An unprivileged user asking for realtime gets the nearest level its limits
// allow (nice -5 when they can be set to allow that), and the start still
// succeeds. Runs as that user in a child process.
TEST_F(RealChild, RefusedPriorityStartsAtNearestAllowed) {
  // Root is needed to switch to an unprivileged uid and gid inside the death-test child. The
  // folder is opened to everyone so that user can still write the record.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an unprivileged user";
  if (OwnNice() != 0) GTEST_SKIP() << "runs niced";
  fs::permissions(Dir.Path(), fs::perms::all);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // nearest = min(0, 20 - min(limit, 40)). A limit of 25 gives -5, and a limit of 0 gives 0. Exit
  // codes 2 and 3 and 1 tell apart a failed user switch, a failed start and a child that lands at
  // the wrong level.
  EXPECT_EXIT(
      {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 25;  // nice down to 20 - 25
        setrlimit(RLIMIT_NICE, &limit);        // may be refused here: then the old limit holds
        getrlimit(RLIMIT_NICE, &limit);
        int nearest = std::min(0, 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40)));
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) std::exit(2);
        Exec.SetPriority(pcRealTime);
        if (!Exec.Execute()) std::exit(3);
        auto r = Seen();
        bool atNearest = r && Number(*r, "nice") == nearest;
        Exec.Terminate();
        std::exit(atNearest ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Even with a copy on the first PATH entry, /proc/self/exe shows the child ran the helper beside
// the test program. canonical resolves links the way /proc does.
TEST_F(RealChild, BesideProgramBeforePath) {
  CopyHelper(Dir.Path() / Helper);
  EnvGuard path("PATH", Dir.Path().string() + ":/usr/bin:/bin");
  ASSERT_TRUE(Exec.Execute());
  auto r = Seen();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->find("exe")->second, fs::canonical(pp::OwnDirectory() + Helper).string());
  EXPECT_TRUE(Exec.Terminate());
}

// The file is in the current directory and PATH holds "." and an empty entry, yet the start fails
// with 2. OnFail fires once, and no record shows the child never ran.
TEST_F(RealChild, NeverFromCurrentDirectory) {
  CopyHelper(Dir.Path() / "execfile_cwdonly");
  CwdGuard cwd(Dir.Path());
  EnvGuard path("PATH", ".::/usr/bin:/bin");
  Exec.SetCommandLine("execfile_cwdonly");
  int fails = 0;
  Exec.SetOnFail([&](vcl::TComponent*) { ++fails; });
  EXPECT_FALSE(Exec.Execute());
  EXPECT_EQ(fails, 1);
  EXPECT_EQ(Exec.ErrorCode(), 2u);
  EXPECT_EQ(Exec.ErrorText(), "No such file or directory");
  EXPECT_FALSE(fs::exists(RecordPath));
}

// The helper sleeps only 200 ms here, so the suspended wait can end. The ".end" file proves it
// returned after the child finished.
TEST_F(RealChild, SuspendWaitReturnsAfterChildEnded) {
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "200");
  Exec.SetWait(true);
  Exec.SetWaitStyle(wSuspend);
  EXPECT_TRUE(Exec.Execute());
  EXPECT_TRUE(Ended());
  EXPECT_FALSE(Exec.Waiting());
  EXPECT_FALSE(Exec.Terminate());  // nothing left to end
}

// A 10 ms timer firing during the 300 ms wait shows that events are dispatched while waiting, and
// that Waiting() is true inside them.
TEST_F(RealChild, RegularWaitDispatchesEventsUntilChildEnds) {
  App();
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "300");
  Exec.SetWait(true);
  bool timerRan = false, waitingInside = false;
  QTimer::singleShot(10, [&] {
    timerRan = true;
    waitingInside = Exec.Waiting();
  });
  EXPECT_TRUE(Exec.Execute());
  EXPECT_TRUE(timerRan);
  EXPECT_TRUE(waitingInside);
  EXPECT_TRUE(Exec.ProcessEnded());
  EXPECT_FALSE(Exec.Waiting());
  EXPECT_TRUE(Ended());
}

// The child would sleep 20 s; the timer kills it at 50 ms, and the missing ".end" file confirms it
// was killed.
TEST_F(RealChild, TerminateFromHandlerEndsRegularWait) {
  App();
  Exec.SetWait(true);
  bool terminated = false;
  QTimer::singleShot(50, [&] { terminated = Exec.Terminate(); });
  EXPECT_TRUE(Exec.Execute());
  EXPECT_TRUE(terminated);
  EXPECT_EQ(Exec.ExitCode(), 259u);
  EXPECT_FALSE(Ended());
}

// A quit request during the wait ends the program with its code: the test
// runs in a child process that would otherwise end with 42.
TEST_F(RealChild, QuitDuringRegularWaitEndsProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The quit code 7 requested during the wait becomes the process's exit status before
  // std::exit(42) can run.
  EXPECT_EXIT(
      {
        App();
        Exec.SetWait(true);
        QTimer::singleShot(50, [] { QCoreApplication::exit(7); });
        Exec.Execute();
        std::exit(42);
      },
      testing::ExitedWithCode(7), "");
  // Here the wait runs nested inside app.exec(), as when started from a handler. The quit ends the
  // program with quit's code 0, not 42.
  EXPECT_EXIT(
      {
        QCoreApplication& app = App();
        Exec.SetWait(true);
        QTimer::singleShot(0, [&] { Exec.Execute(); });  // from a handler, as the program does
        QTimer::singleShot(50, &app, &QCoreApplication::quit);
        app.exec();
        std::exit(42);
      },
      testing::ExitedWithCode(0), "");
}

// The grandchild shares the child's process group, so ending the group reaches it. Once reparented
// it may stay a zombie of another parent for a while.
TEST_F(RealChild, TerminateEndsWholeGroup) {
  EnvGuard grandchild("EXECFILE_HELPER_GRANDCHILD", "1");
  ASSERT_TRUE(Exec.Execute());
  auto r = Seen();
  ASSERT_TRUE(r);
  int child = Exec.ProcessId(), gc = Number(*r, "grandchild");
  ASSERT_GT(gc, 0);
  EXPECT_TRUE(Exec.Terminate());
  EXPECT_EQ(Exec.ExitCode(), 259u);
  EXPECT_EQ(ProcState(child), 0);  // reaped at once
  EXPECT_TRUE(GoneOrZombieOfOthers(gc));
  EXPECT_FALSE(Exec.Terminate());  // never signalled again
}

TEST_F(RealChild, TerminateBeforeExecuteFails) {
  EXPECT_FALSE(Exec.Terminate());
  EXPECT_EQ(Exec.ExitCode(), 0u);
}

// After 50 start and terminate cycles no child of this program may remain, not even as a zombie.
TEST_F(RealChild, NoZombiesAfterFiftyStartsAndStops) {
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(Exec.Execute());
    ASSERT_TRUE(Exec.Terminate());
  }
  EXPECT_EQ(OwnChildren(), std::make_pair(0, 0));
}

// With no sleep the first child exits at once. Waiting until it is a zombie shows the second
// Execute, not the first child's own exit, removes it.
TEST_F(RealChild, ReplacedChildIsReapedLater) {
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "0");
  ASSERT_TRUE(Exec.Execute());
  int first = Exec.ProcessId();
  while (ProcState(first) != 'Z') std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(Exec.Execute());  // the first child, ended meanwhile, is reaped here
  EXPECT_EQ(ProcState(first), 0);
  Exec.Terminate();
}

// The launcher is destroyed while its child still runs. Once the child has ended, one pass of the
// event loop reaps it.
TEST_F(RealChild, DroppedChildIsReapedFromEventLoop) {
  App();
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "50");
  int pid = 0;
  {
    TExecFile dropped(nullptr);
    dropped.SetCommandLine(Helper);
    ASSERT_TRUE(dropped.Execute());
    pid = dropped.ProcessId();
  }  // the child runs on by itself
  while (ProcState(pid) != 0 && ProcState(pid) != 'Z')
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  QCoreApplication::processEvents();
  EXPECT_EQ(ProcState(pid), 0);
}

// OnEnded stops the loop with 0. The 10 s guard timer stops it with 1, so a missing event fails
// the check instead of hanging.
TEST_F(RealChild, OnEndedWhenChildEndsByItself) {
  QCoreApplication& app = App();
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "50");
  EnvGuard code("EXECFILE_HELPER_EXIT", "5");
  vcl::TComponent* sender = nullptr;
  Exec.SetOnEnded([&](vcl::TComponent* Sender) {
    sender = Sender;
    app.exit(0);
  });
  ASSERT_TRUE(Exec.Execute());
  QTimer guard;  // ends the loop should the event never come; gone with the test
  QObject::connect(&guard, &QTimer::timeout, &app, [&] { app.exit(1); });
  guard.start(10000);
  EXPECT_EQ(app.exec(), 0);
  EXPECT_EQ(sender, &Exec);
  EXPECT_EQ(OwnChildren(), std::make_pair(0, 0));  // reaped
  EXPECT_FALSE(Exec.Terminate());
  EXPECT_EQ(Exec.ExitCode(), 5u);
}

// A handler that starts the next child drops the one whose end it hears of.
TEST_F(RealChild, OnEndedHandlerMayStartAgain) {
  QCoreApplication& app = App();
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "20");
  int ended = 0;
  Exec.SetOnEnded([&](vcl::TComponent*) {
    if (++ended == 2)
      app.exit(0);
    else
      ASSERT_TRUE(Exec.Execute());
  });
  ASSERT_TRUE(Exec.Execute());
  QTimer guard;  // ends the loop should the event never come; gone with the test
  QObject::connect(&guard, &QTimer::timeout, &app, [&] { app.exit(1); });
  guard.start(10000);
  EXPECT_EQ(app.exec(), 0);
  EXPECT_EQ(ended, 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(OwnChildren(), std::make_pair(0, 0));
}

// Ten event passes give any pending end notice a chance to arrive, yet none may be delivered after
// Terminate.
TEST_F(RealChild, NoOnEndedAfterTerminate) {
  App();
  int ended = 0;
  Exec.SetOnEnded([&](vcl::TComponent*) { ++ended; });
  ASSERT_TRUE(Exec.Execute());
  ASSERT_TRUE(Exec.Terminate());
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(ended, 0);
}

// ---------------------------------------------------------------- association

TEST(Association, MissingFileAnswersTwo) {
  // For a missing file both the lookup's answer and LastError are 2, and no program is returned.
  std::string program;
  EXPECT_EQ(pp::Process().FindExecutable("/nonexistent/notes.txt", program), 2);
  EXPECT_EQ(pp::Process().LastError(), 2u);
  EXPECT_EQ(program, "");
}

// The desktop's default application for the file's type is started with the file.
TEST_F(RealChild, AssociatedProgramStartsWithFile) {
  // XDG_CONFIG_HOME and XDG_DATA_HOME point into the temp folder, so the lookup sees only this
  // desktop entry and default list. The content type is asked of GIO, so the default entry matches
  // whatever type the system gives the file.
  fs::path config = Dir.Path() / "config", data = Dir.Path() / "data";
  fs::create_directories(config);
  fs::create_directories(data / "applications");
  EnvGuard configHome("XDG_CONFIG_HOME", config.string());
  EnvGuard dataHome("XDG_DATA_HOME", data.string());
  fs::path notes = Dir.Path() / "notes.txt";
  std::ofstream(notes) << "hello\n";

  GFile* file = g_file_new_for_path(notes.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  ASSERT_TRUE(info);
  std::string type = g_file_info_get_content_type(info);
  g_object_unref(info);
  g_object_unref(file);
  std::string helper = pp::OwnDirectory() + Helper;
  // In the desktop entry's Exec line, %f stands for the file path, so the helper is expected to
  // receive its own path followed by the file.
  std::ofstream(data / "applications" / "execfile-helper.desktop")
      << "[Desktop Entry]\nType=Application\nName=Helper\nExec=" << helper << " %f\n";
  std::ofstream(config / "mimeapps.list")
      << "[Default Applications]\n" << type << "=execfile-helper.desktop\n";

  Exec.SetAssociate(true);
  Exec.SetCommandLine(notes.string());
  ASSERT_TRUE(Exec.Execute());
  EXPECT_EQ(Exec.AssociatedProgram(), helper);
  auto r = Seen();
  ASSERT_TRUE(r);
  EXPECT_THAT(Args(*r), ElementsAre(helper, notes.string()));
  EXPECT_TRUE(Exec.Terminate());
}

}  // namespace

// One instance per settings folder: the lock on the folder, the request to
// show the panel through a runtime folder's socket, and folders told apart by
// their real paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "TestApplication.h"
#include "app/SingleInstance.h"

namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    std::string pattern = (fs::temp_directory_path() / "vantrelix-one.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    Runtime = (Dir / "run").string();
    fs::create_directory(Runtime);
    chmod(Runtime.c_str(), 0700);
    FolderA = (Dir / "a").string();
    FolderB = (Dir / "b").string();
    fs::create_directory(FolderA);
    fs::create_directory(FolderB);
  }
  void TearDown() override {
    for (const auto& [name, value] : FEnvironment)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    fs::remove_all(Dir);
  }

  // Sets (or with nullptr unsets) a variable until the test ends.
  void SetEnv(const std::string& Name, const char* Value) {
    if (!FEnvironment.count(Name)) {
      const char* old = getenv(Name.c_str());
      FEnvironment[Name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (Value)
      setenv(Name.c_str(), Value, 1);
    else
      unsetenv(Name.c_str());
  }

  // The role a second process gets for Folder, asking at SocketDirs, while
  // this one serves its event loop (and so can answer).
  TSingleInstance::TRole RoleInAnotherProcess(const std::string& Folder, std::vector<std::string> SocketDirs,
                                              int TimeoutMs = 3000) {
    const pid_t pid = fork();
    if (pid == 0) {
      TSingleInstance other(Folder, SocketDirs, TimeoutMs);
      _exit(static_cast<int>(other.Role()));
    }
    int status = 0;
    QElapsedTimer guard;  // not a time limit: it only keeps a fault from hanging the test
    guard.start();
    while (waitpid(pid, &status, WNOHANG) == 0 && guard.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return WIFEXITED(status) ? static_cast<TSingleInstance::TRole>(WEXITSTATUS(status))
                             : TSingleInstance::Unlocked;
  }
  TSingleInstance::TRole RoleInAnotherProcess(const std::string& Folder, int TimeoutMs = 3000) {
    return RoleInAnotherProcess(Folder, {Runtime}, TimeoutMs);
  }

  fs::path Dir;
  std::string Runtime, FolderA, FolderB;
  std::map<std::string, std::optional<std::string>> FEnvironment;
};

TEST_F(SingleInstanceTest, FoldersAreToldApartByTheirRealPaths) {
  fs::create_directory_symlink(FolderA, Dir / "link");
  EXPECT_EQ(TSingleInstance::Key(FolderA), TSingleInstance::Key((Dir / "link").string()));
  EXPECT_EQ(TSingleInstance::Key(FolderA), TSingleInstance::Key(FolderA + "/."));
  EXPECT_NE(TSingleInstance::Key(FolderA), TSingleInstance::Key(FolderB));
  EXPECT_EQ(TSingleInstance::Key(FolderA).size(), 32u);
}

TEST_F(SingleInstanceTest, ASecondInstanceAsksTheFirstToShowItsPanel) {
  TSingleInstance first(FolderA, {Runtime});
  ASSERT_EQ(first.Role(), TSingleInstance::First);
  int shown = 0;
  ASSERT_TRUE(first.Listen([&] { ++shown; }));
  EXPECT_EQ(RoleInAnotherProcess(FolderA), TSingleInstance::Second);
  EXPECT_EQ(shown, 1);
  // Another folder is another instance.
  EXPECT_EQ(RoleInAnotherProcess(FolderB), TSingleInstance::First);
  EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, AFirstThatDoesNotAnswerLeavesTheSecondMute) {
  TSingleInstance first(FolderA, {Runtime});
  ASSERT_EQ(first.Role(), TSingleInstance::First);  // not listening
  EXPECT_EQ(RoleInAnotherProcess(FolderA, 300), TSingleInstance::SecondMute);
}

TEST_F(SingleInstanceTest, TheLockGoesWithTheFirstAndAStaleSocketIsReplaced) {
  {
    TSingleInstance first(FolderA, {Runtime});
    ASSERT_EQ(first.Role(), TSingleInstance::First);
  }
  // What a killed instance leaves: a socket file nobody listens on.
  const std::string stale = Runtime + "/" + TSingleInstance::Key(FolderA) + ".socket";
  std::ofstream(stale) << "";
  TSingleInstance next(FolderA, {Runtime});
  ASSERT_EQ(next.Role(), TSingleInstance::First);
  int shown = 0;
  ASSERT_TRUE(next.Listen([&] { ++shown; }));
  EXPECT_EQ(RoleInAnotherProcess(FolderA), TSingleInstance::Second);
  EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersCanEnterIsNotUsed) {
  SetEnv("TMPDIR", Dir.c_str());
  chmod(Runtime.c_str(), 0755);
  SetEnv("XDG_RUNTIME_DIR", Runtime.c_str());
  const std::string dir = TSingleInstance::DefaultRuntimeDir();
  EXPECT_EQ(dir.rfind(Runtime, 0), std::string::npos);
  chmod(Runtime.c_str(), 0700);
  EXPECT_EQ(TSingleInstance::DefaultRuntimeDir(), Runtime + "/vantrelix");
}

// The lock is the folder's own: instances that see different runtime
// folders, or none at all, still find it held.
TEST_F(SingleInstanceTest, TheFolderLockDecidesWhateverTheRuntimeFolders) {
  const std::string other = (Dir / "other-run").string();
  fs::create_directory(other);
  TSingleInstance first(FolderA, {Runtime});
  ASSERT_EQ(first.Role(), TSingleInstance::First);
  ASSERT_TRUE(first.Listen([] {}));
  EXPECT_EQ(RoleInAnotherProcess(FolderA, {other}, 300), TSingleInstance::SecondMute);
  EXPECT_EQ(RoleInAnotherProcess(FolderA, {}, 300), TSingleInstance::SecondMute);
  EXPECT_EQ(RoleInAnotherProcess(FolderB, {other}, 300), TSingleInstance::First);
}

// XDG_RUNTIME_DIR names a missing folder: the first start takes the folder
// in TMPDIR; by the second start the runtime folder exists (Qt makes it), and
// the second asks in both.
TEST_F(SingleInstanceTest, ARuntimeFolderThatComesLaterStillReachesTheFirst) {
  const std::string missing = (Dir / "missing").string();
  SetEnv("XDG_RUNTIME_DIR", missing.c_str());
  SetEnv("TMPDIR", Dir.c_str());
  const std::string tmp = (Dir / ("vantrelix-" + std::to_string(geteuid()))).string();
  EXPECT_EQ(TSingleInstance::DefaultSocketDirs(), std::vector<std::string>{tmp});
  TSingleInstance first(FolderA, TSingleInstance::DefaultSocketDirs());
  ASSERT_EQ(first.Role(), TSingleInstance::First);
  int shown = 0;
  ASSERT_TRUE(first.Listen([&] { ++shown; }));
  ASSERT_EQ(mkdir(missing.c_str(), 0700), 0);
  const std::vector<std::string> later = TSingleInstance::DefaultSocketDirs();
  EXPECT_EQ(later, (std::vector<std::string>{missing + "/vantrelix", tmp}));
  EXPECT_EQ(RoleInAnotherProcess(FolderA, later), TSingleInstance::Second);
  EXPECT_EQ(shown, 1);
}

// XDG_RUNTIME_DIR unset and vantrelix-UID made first by another user: no
// socket anywhere, and the folder's lock holds all the same.
TEST_F(SingleInstanceTest, AnotherUsersTmpFolderIsLeftOutAndTheLockHolds) {
  SetEnv("XDG_RUNTIME_DIR", nullptr);
  SetEnv("TMPDIR", Dir.c_str());
  const std::string tmp = (Dir / ("vantrelix-" + std::to_string(geteuid()))).string();
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  if (chown(tmp.c_str(), geteuid() + 1, getegid()) != 0)  // someone else's
    GTEST_SKIP() << "only root can give a folder away";
  EXPECT_TRUE(TSingleInstance::DefaultSocketDirs().empty());
  TSingleInstance first(FolderA, TSingleInstance::DefaultSocketDirs());
  ASSERT_EQ(first.Role(), TSingleInstance::First);
  EXPECT_FALSE(first.Listen([] {}));
  EXPECT_EQ(RoleInAnotherProcess(FolderA, {}, 300), TSingleInstance::SecondMute);
  EXPECT_EQ(chown(tmp.c_str(), geteuid(), getegid()), 0);
}

// The lock needs no file in the folder, so a folder nobody may write locks
// too; a folder that cannot be opened gives no lock, and says why.
TEST_F(SingleInstanceTest, ReadOnlyFolderLocksAndAMissingOneSaysWhy) {
  ASSERT_EQ(chmod(FolderA.c_str(), 0555), 0);
  {
    TSingleInstance first(FolderA, {Runtime});
    EXPECT_EQ(first.Role(), TSingleInstance::First);
    EXPECT_TRUE(fs::is_empty(FolderA));
    EXPECT_EQ(RoleInAnotherProcess(FolderA, {}, 300), TSingleInstance::SecondMute);
  }
  chmod(FolderA.c_str(), 0755);
  TSingleInstance none((Dir / "gone").string(), {Runtime});
  EXPECT_EQ(none.Role(), TSingleInstance::Unlocked);
  EXPECT_EQ(none.Why(), "No such file or directory");
}

}  // namespace

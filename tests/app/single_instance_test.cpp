// One instance per settings folder: the lock, the request to show the panel,
// and folders told apart by their real paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>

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
  void TearDown() override { fs::remove_all(Dir); }

  // The role a second process gets for Folder, while this one serves its
  // event loop (and so can answer).
  TSingleInstance::TRole RoleInAnotherProcess(const std::string& Folder, int TimeoutMs = 3000) {
    const pid_t pid = fork();
    if (pid == 0) {
      TSingleInstance other(Folder, Runtime, TimeoutMs);
      _exit(static_cast<int>(other.Role()));
    }
    int status = 0;
    QElapsedTimer guard;  // not a time limit: it only keeps a fault from hanging the test
    guard.start();
    while (waitpid(pid, &status, WNOHANG) == 0 && guard.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return WIFEXITED(status) ? static_cast<TSingleInstance::TRole>(WEXITSTATUS(status))
                             : TSingleInstance::Alone;
  }

  fs::path Dir;
  std::string Runtime, FolderA, FolderB;
};

TEST_F(SingleInstanceTest, FoldersAreToldApartByTheirRealPaths) {
  fs::create_directory_symlink(FolderA, Dir / "link");
  EXPECT_EQ(TSingleInstance::Key(FolderA), TSingleInstance::Key((Dir / "link").string()));
  EXPECT_EQ(TSingleInstance::Key(FolderA), TSingleInstance::Key(FolderA + "/."));
  EXPECT_NE(TSingleInstance::Key(FolderA), TSingleInstance::Key(FolderB));
  EXPECT_EQ(TSingleInstance::Key(FolderA).size(), 32u);
}

TEST_F(SingleInstanceTest, ASecondInstanceAsksTheFirstToShowItsPanel) {
  TSingleInstance first(FolderA, Runtime);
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
  TSingleInstance first(FolderA, Runtime);
  ASSERT_EQ(first.Role(), TSingleInstance::First);  // not listening
  EXPECT_EQ(RoleInAnotherProcess(FolderA, 300), TSingleInstance::SecondMute);
}

TEST_F(SingleInstanceTest, TheLockGoesWithTheFirstAndAStaleSocketIsReplaced) {
  {
    TSingleInstance first(FolderA, Runtime);
    ASSERT_EQ(first.Role(), TSingleInstance::First);
  }
  // What a killed instance leaves: a socket file nobody listens on.
  const std::string stale = Runtime + "/" + TSingleInstance::Key(FolderA) + ".socket";
  std::ofstream(stale) << "";
  TSingleInstance next(FolderA, Runtime);
  ASSERT_EQ(next.Role(), TSingleInstance::First);
  int shown = 0;
  ASSERT_TRUE(next.Listen([&] { ++shown; }));
  EXPECT_EQ(RoleInAnotherProcess(FolderA), TSingleInstance::Second);
  EXPECT_EQ(shown, 1);
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersCanEnterIsNotUsed) {
  const char* old = getenv("XDG_RUNTIME_DIR");
  const std::string keep = old ? old : "";
  chmod(Runtime.c_str(), 0755);
  setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
  const std::string dir = TSingleInstance::DefaultRuntimeDir();
  EXPECT_EQ(dir.rfind(Runtime, 0), std::string::npos);
  chmod(Runtime.c_str(), 0700);
  EXPECT_EQ(TSingleInstance::DefaultRuntimeDir(), Runtime + "/vantrelix");
  if (old)
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

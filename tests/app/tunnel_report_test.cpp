// Why the tunnel does not work: the reason table, the notification texts, the
// one-per-minute rule, the tunnel log in memory and in its file, the output
// pipe, and the panel's hook-ups.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>

#include "PanelFixture.h"
#include "app/NotifyLimiter.h"
#include "app/TunnelLog.h"
#include "app/TunnelReason.h"
#include "app/TrustDialog.h"
#include "app/TunnelReport.h"
#include "platform/process/OutputPipe.h"
#include "platform/process/Process.h"

namespace {

namespace fs = std::filesystem;
using R = TTunnelReason;
using namespace std::chrono_literals;

class TunnelLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantrelix-log.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    FDir = pattern;
    Path = (FDir / "state" / "vantrelix" / "tunnel.log").string();
  }
  void TearDown() override {
    chmod(FDir.c_str(), 0700);
    fs::remove_all(FDir);
  }
  static std::string Read(const std::string& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static unsigned Mode(const std::string& File) {
    struct stat st {};
    return stat(File.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  fs::path FDir;
  std::string Path;
};

TEST_F(TunnelLogTest, LinesAreSplitWhereverTheBytesBreak) {
  TTunnelLog log;
  std::vector<std::string> lines;
  log.OnLine = [&](const std::string& Line) { lines.push_back(Line); };
  log.Feed("first li");
  EXPECT_TRUE(lines.empty());
  log.Feed("ne\r\nsecond\n\nthi");
  log.Feed("rd");
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "second", ""}));
  log.Flush();  // the tunnel ended in the middle of a line
  EXPECT_EQ(lines.back(), "third");
  log.Flush();  // nothing more
  EXPECT_EQ(lines.size(), 4u);
}

TEST_F(TunnelLogTest, ControlBytesAndOverlongLinesAreTamed) {
  TTunnelLog log;
  log.Feed(std::string("a\0b\x1b[31mc\td\x7f\n", 13));
  EXPECT_EQ(log.Recent().back(), "a?b?[31mc\td?");
  log.Feed(std::string(TTunnelLog::LineLimit + 5000, 'x') + "\nnext\n");
  ASSERT_EQ(log.Recent().size(), 3u);
  EXPECT_EQ(log.Recent()[1], std::string(TTunnelLog::LineLimit, 'x'));
  EXPECT_EQ(log.Recent()[2], "next");
}

TEST_F(TunnelLogTest, KeepsTheLast200LinesAndAppendsEveryLineToTheFile) {
  TTunnelLog log(Path);
  std::string bytes;
  for (int i = 0; i < 250; ++i) bytes += "line " + std::to_string(i) + "\n";
  log.Feed(bytes);
  ASSERT_EQ(log.Recent().size(), 200u);
  EXPECT_EQ(log.Recent().front(), "line 50");
  EXPECT_EQ(log.Recent().back(), "line 249");
  EXPECT_EQ(Read(Path), bytes);
  EXPECT_EQ(Mode(Path), 0600u);
  EXPECT_EQ(Mode((FDir / "state" / "vantrelix").string()), 0700u);
  log.Note("tunnel stopped");
  EXPECT_NE(log.Recent().back().find(" vantrelix: tunnel stopped"), std::string::npos);
  EXPECT_EQ(Read(Path).substr(bytes.size()), log.Recent().back() + "\n");
}

TEST_F(TunnelLogTest, AnExistingFileIsMadePrivate) {
  fs::create_directories(fs::path(Path).parent_path());
  std::ofstream(Path) << "old\n";
  chmod(Path.c_str(), 0644);
  ASSERT_EQ(AppendToLogFile(Path, "new\n"), TLogWrite::Written);
  EXPECT_EQ(Read(Path), "old\nnew\n");
  EXPECT_EQ(Mode(Path), 0600u);
}

TEST_F(TunnelLogTest, PassingTheLimitCutsBackToTheNewestPartFromALineStart) {
  // Small limits, the same rule: past 100 bytes the newest 40 are kept.
  std::string written;
  for (int i = 0; i < 12; ++i) {
    const std::string line = "line " + std::to_string(i) + " .....\n";  // 13 or 14 bytes
    written += line;
    ASSERT_EQ(AppendToLogFile(Path, line, 100, 40), TLogWrite::Written);
  }
  const std::string kept = Read(Path);
  EXPECT_LE(kept.size(), 100u);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back(), '\n');
  // What is kept is the newest part of what was written, whole lines only.
  EXPECT_EQ(written.substr(written.size() - kept.size()), kept);
  EXPECT_EQ(written[written.size() - kept.size() - 1], '\n');
  EXPECT_EQ(Mode(Path), 0600u);
  EXPECT_FALSE(fs::exists(Path + ".new"));
}

TEST_F(TunnelLogTest, AnUnwritableLogCostsOnlyTheFile) {
  // A folder that cannot be written (root ignores the mode: skip then).
  if (geteuid() == 0) {
    // A file where a folder should be does the same to root.
    std::ofstream((FDir / "state").string()) << "not a folder";
  } else {
    chmod(FDir.c_str(), 0500);
  }
  TTunnelLog log(Path);
  log.Feed("kept in memory\n");
  EXPECT_EQ(log.Recent().back(), "kept in memory");
  EXPECT_FALSE(fs::exists(Path));
  EXPECT_EQ(AppendToLogFile(Path, "x\n"), TLogWrite::Failed);
}

TEST_F(TunnelLogTest, ALinkInPlaceOfTheLogIsNotFollowed) {
  fs::create_directories(fs::path(Path).parent_path());
  const std::string target = (FDir / "elsewhere").string();
  std::ofstream(target) << "precious\n";
  fs::create_symlink(target, Path);
  EXPECT_EQ(AppendToLogFile(Path, "x\n"), TLogWrite::Failed);
  EXPECT_EQ(Read(target), "precious\n");
}

// Neither a link in place of the program's folder nor a second name of the
// file (a hard link), a fifo or a file of another user is written to.
TEST_F(TunnelLogTest, OnlyTheUsersOwnRegularFileIsTheLog) {
  const fs::path folder = fs::path(Path).parent_path();
  const std::string target = (FDir / "elsewhere").string();
  const auto plant = [&](const char* What) {
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    std::ofstream(target) << "precious\n";
    chmod(target.c_str(), 0644);
    const std::string what = What;
    if (what == "folder link") {
      fs::create_directories(FDir / "other-folder");
      fs::create_symlink(FDir / "other-folder", folder);
    } else {
      fs::create_directories(folder);
      if (what == "hard link") fs::create_hard_link(target, Path);
      if (what == "fifo") {
        ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
      }
      if (what == "another user's") {
        std::ofstream(Path) << "theirs\n";
        ASSERT_EQ(chown(Path.c_str(), geteuid() + 1, getegid()), 0);
      }
    }
  };
  for (const char* what : {"folder link", "hard link", "fifo", "another user's"}) {
    SCOPED_TRACE(what);
    // Changing a file's owner takes root.
    if (std::string(what) == "another user's" && geteuid() != 0) continue;
    plant(what);
    EXPECT_EQ(AppendToLogFile(Path, "x\n"), TLogWrite::Failed);
    EXPECT_EQ(Read(target), "precious\n");
    EXPECT_EQ(Mode(target), 0644u);
    EXPECT_FALSE(fs::exists(FDir / "other-folder" / "tunnel.log"));
  }
}

// Where no new file can stand beside the log, the cut is made in the file
// itself: the size cap holds whatever is in the way.
TEST_F(TunnelLogTest, TheCapHoldsWhenNoNewFileCanBeMade) {
  const fs::path folder = fs::path(Path).parent_path();
  const std::string temporary = Path + ".new";
  for (const char* what : {"a folder", "a dangling link", "a read-only folder"}) {
    SCOPED_TRACE(what);
    // The folder's mode does not hold root back.
    if (std::string(what) == "a read-only folder" && geteuid() == 0) continue;
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (std::string(what) == "a folder") fs::create_directories(fs::path(temporary) / "inside");
    if (std::string(what) == "a dangling link") fs::create_symlink(FDir / "nowhere", temporary);
    std::string written;
    for (int i = 0; i < 40; ++i) {
      const std::string line = "line " + std::to_string(i) + " .....\n";
      written += line;
      ASSERT_EQ(AppendToLogFile(Path, line, 100, 40), TLogWrite::Written);
      if (i == 0 && std::string(what) == "a read-only folder") chmod(folder.c_str(), 0500);
    }
    chmod(folder.c_str(), 0700);
    const std::string kept = Read(Path);
    EXPECT_LE(kept.size(), 100u);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(written.substr(written.size() - kept.size()), kept);
    EXPECT_EQ(written[written.size() - kept.size() - 1], '\n');
    EXPECT_FALSE(fs::exists(FDir / "nowhere"));
  }
}

// flock on a second open file description conflicts even within one process.
class THeldLock {
 public:
  explicit THeldLock(const std::string& File) : FFd(open(File.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(FFd, 0);
    EXPECT_EQ(flock(FFd, LOCK_EX | LOCK_NB), 0);
  }
  ~THeldLock() { Release(); }
  void Release() {
    if (FFd >= 0) close(FFd);
    FFd = -1;
  }

 private:
  int FFd;
};

// Another process that holds the log's lock never makes the program wait:
// the lines wait in memory and go out with the next write.
TEST_F(TunnelLogTest, ALockHeldElsewhereIsNotWaitedFor) {
  TTunnelLog log(Path);
  log.Feed("first\n");
  THeldLock lock(Path);
  // Run where a wait would not hang the test: it is told, then let go.
  auto busy = std::async(std::launch::async, [&] { return AppendToLogFile(Path, "x\n"); });
  if (busy.wait_for(20s) != std::future_status::ready) {
    lock.Release();
    FAIL() << "the write waited for the lock";
  }
  EXPECT_EQ(busy.get(), TLogWrite::Busy);
  auto feeding = std::async(std::launch::async, [&] { log.Feed("second\nthird\n"); });
  if (feeding.wait_for(20s) != std::future_status::ready) {
    lock.Release();
    FAIL() << "the log waited for the lock";
  }
  EXPECT_EQ(log.Waiting(), "second\nthird\n");
  EXPECT_EQ(Read(Path), "first\n");
  lock.Release();
  log.Feed("fourth\n");
  EXPECT_EQ(Read(Path), "first\nsecond\nthird\nfourth\n");
  EXPECT_TRUE(log.Waiting().empty());
}

TEST_F(TunnelLogTest, WaitingLinesAreBoundedAndGoOutAtTheEnd) {
  {
    TTunnelLog log(Path);
    log.Feed("first\n");
    THeldLock lock(Path);
    const std::string line(99, 'x');
    for (std::size_t i = 0; i < 2 * TTunnelLog::MaxWaiting / 100; ++i) log.Feed(line + "\n");
    EXPECT_LE(log.Waiting().size(), TTunnelLog::MaxWaiting);
    EXPECT_GE(log.Waiting().size(), TTunnelLog::MaxWaiting - 100);
    EXPECT_EQ(log.Waiting().size() % 100, 0u);  // whole lines
    lock.Release();
  }
  EXPECT_GE(Read(Path).size(), TTunnelLog::MaxWaiting - 100);
}

// Two instances in different folders may share the file: each line says
// whose it is.
TEST_F(TunnelLogTest, EachLineInTheFileNamesItsSource) {
  TTunnelLog log(Path);
  log.SetSource("/home/u/irc");
  log.Feed("LOG5[0]: one\n");
  log.Note("tunnel stopped");
  const std::string text = Read(Path);
  EXPECT_EQ(text.substr(0, 27), "[/home/u/irc] LOG5[0]: one\n");
  EXPECT_EQ(text.substr(27, 14), "[/home/u/irc] ");
  EXPECT_EQ(log.Recent().front(), "LOG5[0]: one");  // the lines in memory are this instance's
}

TEST_F(TunnelLogTest, DroppedLinesGoNowhere) {
  TTunnelLog log(Path);
  std::vector<std::string> passed;
  log.OnLine = [&](const std::string& Line) { passed.push_back(Line); };
  log.Drop = [](const std::string& Line) { return Line.rfind("[ ] ", 0) == 0; };
  log.Feed("[ ] dump\n[.] kept\n[ ] dump");
  log.Flush();
  EXPECT_EQ(passed, std::vector<std::string>{"[.] kept"});
  EXPECT_EQ(Read(Path), "[.] kept\n");
  EXPECT_EQ(log.Recent().size(), 1u);
}

TEST(TunnelLogPathTest, StateHomeOrTheDefaultUnderHome) {
  const char* oldState = getenv("XDG_STATE_HOME");
  const std::string keepState = oldState ? oldState : "";
  setenv("XDG_STATE_HOME", "/x/state", 1);
  EXPECT_EQ(DefaultTunnelLogPath(), "/x/state/vantrelix/tunnel.log");
  setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored
  setenv("HOME", getenv("HOME") ? getenv("HOME") : "/h", 1);
  EXPECT_EQ(DefaultTunnelLogPath(), std::string(getenv("HOME")) + "/.local/state/vantrelix/tunnel.log");
  if (oldState)
    setenv("XDG_STATE_HOME", keepState.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

// ---- the pipe

// Both ways the process layer starts a child (at the caller's priority, and
// at another one) hand it the pipe.
TEST(OutputPipeTest, AChildThatWritesFarMoreThanThePipeHoldsNeverStalls) {
  TestApp();
  for (std::uint32_t priority :
       {platform::process::NORMAL_PRIORITY_CLASS, platform::process::IDLE_PRIORITY_CLASS}) {
    SCOPED_TRACE(priority);
    std::size_t total = 0;
    bool ended = false;
    platform::process::TOutputPipe pipe([&](std::string_view Bytes) { total += Bytes.size(); },
                                        [&] { ended = true; });
    ASSERT_TRUE(pipe.Ok());
    EXPECT_GT(pipe.WriteEnd(), 2);
    platform::process::StartRequest request;
    // 4 MB on stdout and 1 MB on stderr.
    request.CommandLine = "sh -c \"head -c 4194304 /dev/zero; head -c 1048576 /dev/zero >&2\"";
    request.ShowWindow = platform::process::SW_HIDE;
    request.CreationFlags = priority;
    request.Output = pipe.WriteEnd();
    std::shared_ptr<platform::process::IChild> child = platform::process::Process().Start(request);
    ASSERT_TRUE(child);
    pipe.CloseWriteEnd();
    // A guard, not a time limit: a stalled child would otherwise hang the test.
    QElapsedTimer guard;
    guard.start();
    while (!ended && guard.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(ended);
    EXPECT_EQ(total, 5u * 1024 * 1024);
    if (!ended) child->Terminate(9);
    EXPECT_TRUE(child->WaitEnded(true));
  }
}

TEST(OutputPipeTest, DrainReadsWhatIsThereWithoutWaiting) {
  std::string got;
  platform::process::TOutputPipe pipe([&](std::string_view Bytes) { got += Bytes; }, nullptr);
  ASSERT_TRUE(pipe.Ok());
  ASSERT_EQ(write(pipe.WriteEnd(), "abc\n", 4), 4);
  pipe.Drain();  // the write end is still open: no end, no wait
  EXPECT_EQ(got, "abc\n");
  EXPECT_FALSE(pipe.Ended());
  pipe.CloseWriteEnd();
  pipe.Drain();
  EXPECT_TRUE(pipe.Ended());
}

// ---- the report

class TunnelReportTest : public ::testing::Test {
 protected:
  TunnelReportTest() : Report(nullptr) {
    Report.Now = [this] { return Clock; };
    Report.OnNotify = [this](const std::string& Title, const std::string& Text) {
      EXPECT_EQ(Title, "Vantrelix");
      Texts.push_back(Text);
    };
  }
  void Start() {
    ASSERT_GE(Report.Starting({"127.0.0.1:6667", "h", "h:6697"}, "stunnel-3.8.exe -c ..."), 3);
    Report.Started();
  }
  TTunnelReport Report;
  TTunnelReport::TClock::time_point Clock = TTunnelReport::TClock::time_point{} + 1h;
  std::vector<std::string> Texts;
};

// stunnel's lines for connection N: one address refused, then every address.
std::string RefusedOnce(int N, const std::string& Address = "::1:6697") {
  return "LOG3[" + std::to_string(N) + "]: s_connect: connect " + Address + ": Connection refused (111)\n";
}
std::string GaveUp(int N) { return "LOG3[" + std::to_string(N) + "]: No more addresses to connect\n"; }
std::string Connected(int N) {
  return "LOG5[" + std::to_string(N) + "]: s_connect: connected 127.0.0.1:6697\n";
}
const std::string kRefusedText = "Connection failed: the server h:6697 refused it. Is the server down, or the port wrong?";

// stunnel tries each address of the server in turn: one that refuses is no
// failure while the next one may answer.
TEST_F(TunnelReportTest, AConnectionFailsOnlyWhenEveryAddressFailed) {
  Start();
  // "localhost": ::1 refuses, 127.0.0.1 answers.
  Report.Log().Feed(RefusedOnce(0) + Connected(0));
  EXPECT_TRUE(Texts.empty());
  // Connections in step with each other: 2 gives up, 1 gets through.
  Report.Log().Feed(RefusedOnce(1) + RefusedOnce(2) + RefusedOnce(2, "127.0.0.1:6697") + Connected(1));
  EXPECT_TRUE(Texts.empty());
  Report.Log().Feed(GaveUp(2));
  EXPECT_EQ(Texts, std::vector<std::string>{kRefusedText});
  // The reason is the last address's: here no route after a refusal.
  Clock += 61s;
  Report.Log().Feed(RefusedOnce(3) + "LOG3[3]: s_connect: connect 192.0.2.1:6697: No route to host (113)\n" +
                    GaveUp(3));
  ASSERT_EQ(Texts.size(), 2u);
  EXPECT_EQ(Texts[1], "Connection failed: the server h:6697 cannot be reached.");
  // A give-up whose attempts were not read still tells something.
  Report.Log().Feed(GaveUp(4));
  EXPECT_EQ(Texts.size(), 2u);  // the same reason within the minute
  EXPECT_NE(Report.Log().Recent().back().find("vantrelix: Connection failed: the server h:6697 cannot be reached."),
            std::string::npos);
}

TEST_F(TunnelReportTest, AFailedConnectionIsToldOncePerMinuteButLoggedEveryTime) {
  Start();
  Report.Log().Feed(RefusedOnce(0) + GaveUp(0) + RefusedOnce(1) + GaveUp(1));
  Clock += 30s;
  Report.Log().Feed(RefusedOnce(2) + GaveUp(2));
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], kRefusedText);
  Clock += 31s;
  Report.Log().Feed(RefusedOnce(3) + GaveUp(3));
  EXPECT_EQ(Texts.size(), 2u);
  // The log tells each one, beside stunnel's lines.
  const auto& lines = Report.Log().Recent();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& Line) { return Line.find("vantrelix: " + kRefusedText) != std::string::npos; }),
            4);
}

TEST_F(TunnelReportTest, EachStartIsToldAfresh) {
  const std::string inUse = "[.] Binding service [tunnel] to 127.0.0.1:6667: Address already in use (98)\n";
  for (int start = 0; start < 3; ++start) {
    Start();
    Report.Log().Feed(inUse);
    Report.Ended(1);
    Clock += 5s;
  }
  EXPECT_EQ(Texts.size(), 3u);  // three starts by the user, three answers
  Start();
  Report.Log().Feed(RefusedOnce(0) + GaveUp(0));
  // The user starts again (another server, or the same one mended) within
  // the minute: what that start gives is news.
  ASSERT_GE(Report.Starting({"127.0.0.1:6667", "other", "other:6697"}, "stunnel-3.8.exe -c ..."), 3);
  Report.Started();
  Report.Log().Feed(RefusedOnce(0) + GaveUp(0));
  ASSERT_EQ(Texts.size(), 5u);
  EXPECT_EQ(Texts[4], "Connection failed: the server other:6697 refused it. Is the server down, or the port wrong?");
  Start();
  Report.Log().Feed(RefusedOnce(0) + GaveUp(0));
  EXPECT_EQ(Texts.size(), 6u);
}

// A certificate's subject is the server's to choose: its words neither make
// a reason nor reach the notification.
TEST_F(TunnelReportTest, TheCertificatesSubjectTellsNothing) {
  Start();
  Report.Log().Feed(
      "LOG4[0]: CERT: Pre-verification error: self-signed certificate\n"
      "LOG4[0]: Rejected by CERT at depth=0: CN=<b>spoof</b> Connection refused, O=CERT: Subject checks failed\n"
      "LOG3[0]: SSL_connect: ../ssl/statem/statem_clnt.c:1889: error:0A000086:SSL routines::certificate verify failed\n");
  EXPECT_EQ(Texts, std::vector<std::string>{
                       "Connection failed: the certificate of h is not trusted (self-signed certificate)."});
}

// stunnel cannot listen: it dumps its debug lines whatever its level; the
// log keeps what it says at its levels.
TEST_F(TunnelReportTest, StunnelsDebugDumpStaysOutOfTheLog) {
  Start();
  Report.Log().Feed(
      "[ ] Initializing inetd mode configuration\n"
      "[.] stunnel 5.68 on x86_64-pc-linux-gnu platform\n"
      "[ ] errno: (*__errno_location ())\n"
      "[!] No trusted certificates found\n"
      "[ ] Option SO_REUSEADDR set on accept socket\n"
      "[.] Binding service [tunnel] to 127.0.0.1:6667: Address already in use (98)\n"
      "[!] Binding service [tunnel] failed\n"
      "[ ] Unbinding service [tunnel]\n");
  Report.Ended(1);
  for (const std::string& line : Report.Log().Recent()) EXPECT_EQ(line.find("[ ]"), std::string::npos) << line;
  EXPECT_EQ(Report.Log().Recent().size(), 7u);  // starting, 4 of stunnel's, ended, the reason
  EXPECT_EQ(Texts, std::vector<std::string>{
                       "The tunnel stopped: the local port 127.0.0.1:6667 is already in use by another program."});
}

TEST_F(TunnelReportTest, AKilledTunnelIsToldAsKilledWithTheLog) {
  Report.SetLogPath((fs::temp_directory_path() / "vantrelix-report-killed.log").string());
  Start();
  Report.Ended(137);
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "The tunnel was killed (signal 9). See the tunnel log " + Report.Log().Path() + ".");
  EXPECT_NE(Report.Log().Recent().end()[-2].find("vantrelix: tunnel ended by itself, killed (signal 9)"),
            std::string::npos);
  fs::remove(Report.Log().Path());
}

TEST_F(TunnelReportTest, AnEndTellsTheFirstReasonALineGave) {
  Start();
  Report.Log().Feed("[.] Binding service [tunnel] to 127.0.0.1:6667: Address already in use (98)\n"
                    "[!] Binding service [tunnel] failed\n");
  EXPECT_TRUE(Texts.empty());  // told when the tunnel has ended
  Report.Ended(1);
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "The tunnel stopped: the local port 127.0.0.1:6667 is already in use by another program.");
}

TEST_F(TunnelReportTest, AnEndWithoutAReasonGivesTheExitStatus) {
  Start();
  Report.Log().Feed("LOG5[ui]: Terminated\n");
  Report.Ended(3);
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "The tunnel stopped by itself (exit status 3).");
  EXPECT_NE(Report.Log().Recent().end()[-2].find("vantrelix: tunnel ended by itself, exit status 3"),
            std::string::npos);
}

TEST_F(TunnelReportTest, AReasonOfAnEarlierRunIsForgottenAtTheNextStart) {
  Start();
  Report.Log().Feed("stunnel-3.8.exe: local port 'x' is not a number from 1 to 65535\n");
  Start();
  Report.Ended(0);
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "The tunnel stopped by itself (exit status 0).");
}

TEST_F(TunnelReportTest, ACertificateNotTrustedIsOfferedForTrustWithItsServer) {
  std::vector<std::pair<std::string, TTunnelPlace>> offers;
  int offered = 0;
  Report.OnTrustOffer = [&] { ++offered; };
  Report.OnTrustNotify = [&](const std::string& Title, const std::string& Text, const TTunnelPlace& Place) {
    EXPECT_EQ(Title, "Vantrelix");
    offers.emplace_back(Text, Place);
  };
  const std::string untrusted = "LOG4[0]: CERT: Pre-verification error: self-signed certificate\n";
  const std::string changed = "LOG4[0]: CERT: Certificate not found in local repository\n";
  const std::string mismatch = "LOG4[0]: CERT: Subject checks failed\n";
  Start();
  EXPECT_FALSE(Report.TrustOffer());
  Report.Log().Feed(mismatch);
  EXPECT_FALSE(Report.TrustOffer());  // told as usual, nothing to trust
  ASSERT_EQ(Texts.size(), 1u);
  Report.Log().Feed(untrusted + untrusted);
  ASSERT_EQ(offers.size(), 1u);  // once a minute, as every failed connection
  EXPECT_EQ(offered, 2);          // but the offer is there each time
  EXPECT_EQ(offers[0].first, "Connection failed: the certificate of h is not trusted (self-signed certificate).");
  EXPECT_EQ(offers[0].second.Remote, "h:6697");
  ASSERT_TRUE(Report.TrustOffer());
  EXPECT_EQ(Report.TrustOffer()->Host, "h");
  EXPECT_EQ(Texts.size(), 1u);  // not through the plain notification too

  // A server trusted by its own certificate: any refused certificate is another one.
  const TTunnelPlace pinned{"127.0.0.1:6667", "own", "own:7000", "7000", true};
  ASSERT_GE(Report.Starting(pinned, "stunnel-3.8.exe -c ..."), 3);
  Report.Started();
  EXPECT_EQ(Report.TrustOffer()->Host, "h");  // until another server fails
  Clock += 61s;
  Report.Log().Feed(untrusted);
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[1].first.rfind("Connection failed: the certificate of own:7000 changed since you trusted it.", 0), 0u)
      << offers[1].first;
  EXPECT_EQ(offers[1].second.Port, "7000");
  Clock += 61s;
  Report.Log().Feed(changed);
  EXPECT_EQ(offers.size(), 3u);
  EXPECT_EQ(offers[2].first, offers[1].first);
  EXPECT_EQ(Report.TrustOffer()->Host, "own");
  Report.ForgetTrustOffer();  // trusted
  EXPECT_FALSE(Report.TrustOffer());
}

TEST_F(TunnelReportTest, TheLastLinesAreReadBeforeTheEndIsTold) {
  const int fd = Report.Starting({"127.0.0.1:6667", "h", "h:6697"}, "stunnel-3.8.exe");
  ASSERT_GE(fd, 3);
  const int writer = dup(fd);  // the child's end
  Report.Started();
  const std::string line = "stunnel-3.8.exe: stunnel is not installed: install the stunnel4 package";
  ASSERT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));  // no line end
  close(writer);
  Report.Ended(2);  // before the event loop has read the pipe
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "The tunnel stopped: stunnel is missing; install the stunnel4 package.");
}

// ---- the panel

class TunnelPanelTest : public PanelTest {};

TEST_F(TunnelPanelTest, TheTunnelsOutputGoesToAPipeAndItsEndIsTold) {
  StartForTestHost();
  ASSERT_EQ(Process.Outputs.size(), 1u);
  EXPECT_GT(Process.Outputs[0], 2);
  EXPECT_EQ(Form1->ExecFile1->Output(), -1);  // not left pointing at a closed descriptor
  Process.Children.back()->End();
  ASSERT_EQ(Area.Balloons.size(), 1u);
  EXPECT_EQ(Area.Balloons[0].Title, "Vantrelix");
  EXPECT_EQ(Area.Balloons[0].Text, "The tunnel stopped by itself (exit status 0).");
  EXPECT_EQ(Area.Balloons[0].Wnd, Form1->WinTaskbar1->IconData().Wnd);
}

TEST_F(TunnelPanelTest, AStartThatFailsIsTold) {
  Process.RefuseWith = 2;  // ENOENT
  Form1->ComboBox1.SetText(kTestHost);
  Form1->SpeedButton1.Click();
  ASSERT_EQ(Area.Balloons.size(), 1u);
  EXPECT_EQ(Area.Balloons[0].Text, "The tunnel cannot be started: stunnel-3.8.exe: No such file or directory");
  EXPECT_EQ(TestApp().Boxes.size(), 1u);  // the error box as before
}

TEST_F(TunnelPanelTest, ACertificateNotTrustedIsOfferedForTrustForItsServerOnly) {
  auto dialogs = [] { return Form1->Handle()->findChildren<TTrustDialog*>(); };
  StartForTestHost();
  EXPECT_FALSE(Form1->PopupMenu1->Visible(itemTrustCertificate));
  QAction* trust = Form1->PopupMenu1->Handle()->actions().at(itemTrustCertificate);
  EXPECT_TRUE(Form1->Handle()->actions().contains(trust));  // the panel's context menu has it too
  Form1->TunnelReport1->Log().Feed("LOG4[0]: CERT: Pre-verification error: self-signed certificate\n");
  ASSERT_EQ(Area.Balloons.size(), 1u);
  EXPECT_EQ(Area.Balloons[0].Text.rfind("Connection failed: the certificate of 192.0.2.10 is not trusted "
                                        "(self-signed certificate). Click here, or choose \"Trust Certificate\x85\" in the tray menu",
                                        0),
            0u)
      << Area.Balloons[0].Text;
  EXPECT_TRUE(Form1->PopupMenu1->Visible(itemTrustCertificate));

  // The panel's server changes meanwhile: the dialog is still for the one that failed.
  Form1->ComboBox1.SetText("irc.example.org");
  Form1->Edit3.SetText("7000");
  Form1->PopupMenu1->Click(itemTrustCertificate);
  ASSERT_EQ(dialogs().size(), 1);
  TTrustDialog* dialog = dialogs().front();
  EXPECT_EQ(dialog->Host(), kTestHost);
  EXPECT_EQ(dialog->Port(), "6657");
  EXPECT_FALSE(dialog->TrustButton()->isEnabled());  // nothing read yet
  Form1->PopupMenu1->Click(itemTrustCertificate);  // the same server: the same dialog
  EXPECT_EQ(dialogs().size(), 1);

  // Trusted: the offer is done with, and the tunnel to that server starts
  // again so that the tunnel program reads the trust.
  Form1->ComboBox1.SetText(kTestHost);
  Form1->Edit3.SetText("6657");
  const std::size_t children = Process.Children.size();
  dialog->accept();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialogs().empty());
  EXPECT_FALSE(Form1->TunnelReport1->TrustOffer());
  EXPECT_FALSE(Form1->PopupMenu1->Visible(itemTrustCertificate));
  EXPECT_EQ(Process.Children.size(), children + 1);
  EXPECT_TRUE(ServiceRunning);
}

TEST_F(TunnelPanelTest, TrustingOneServerKeepsTheOfferOfAnother) {
  StartForTestHost();
  const std::string untrusted = "LOG4[0]: CERT: Pre-verification error: self-signed certificate\n";
  Form1->TunnelReport1->Log().Feed(untrusted);
  Form1->PopupMenu1->Click(itemTrustCertificate);
  ASSERT_EQ(Form1->Handle()->findChildren<TTrustDialog*>().size(), 1);
  TTrustDialog* first = Form1->Handle()->findChildren<TTrustDialog*>().front();
  // Meanwhile the tunnel runs to another server, which fails too.
  Form1->ComboBox1.SetText("irc.example.org");
  Form1->Edit3.SetText("7000");
  StartService();
  Form1->TunnelReport1->Log().Feed(untrusted);
  const std::size_t children = Process.Children.size();
  first->accept();
  ASSERT_TRUE(Form1->TunnelReport1->TrustOffer());
  EXPECT_EQ(Form1->TunnelReport1->TrustOffer()->Remote, "irc.example.org:7000");
  EXPECT_TRUE(Form1->PopupMenu1->Visible(itemTrustCertificate));
  EXPECT_EQ(Process.Children.size(), children);  // that tunnel is not the trusted server's
}

TEST_F(TunnelPanelTest, AStopByTheUserIsNoFailure) {
  StartForTestHost();
  StopService();
  EXPECT_TRUE(Area.Balloons.empty());
  EXPECT_NE(Form1->TunnelReport1->Log().Recent().back().find("vantrelix: tunnel stopped"), std::string::npos);
}

// The log's last word on a tunnel says how it went, also when the program
// ends (Exit, a signal, the end of the session or of the display).
TEST_F(TunnelPanelTest, AStopAtTheProgramsEndIsLogged) {
  const auto lastLine = [] { return Form1->TunnelReport1->Log().Recent().back(); };
  StartForTestHost();
  Form1->SpeedButton2.Click();  // Exit
  EXPECT_NE(lastLine().find("vantrelix: tunnel stopped at Exit"), std::string::npos) << lastLine();
  StartForTestHost();
  SaveSettingsAndEnd();
  EXPECT_NE(lastLine().find("vantrelix: tunnel stopped as the program ends"), std::string::npos) << lastLine();
  // No tunnel, no line.
  const std::size_t lines = Form1->TunnelReport1->Log().Recent().size();
  SaveSettingsAndEnd();
  EXPECT_EQ(Form1->TunnelReport1->Log().Recent().size(), lines);
  EXPECT_TRUE(Area.Balloons.empty());
}

}  // namespace

// Why the tunnel does not work: the reason table, the notification texts, the
// one-per-minute rule, the tunnel log in memory and in its file, the output
// pipe, and the panel's hook-ups.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <filesystem>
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

// ---- the reason table

struct TLineRow {
  const char* Line;
  std::optional<R> Reason;
  const char* Detail;
};

// Lines as stunnel 5.68 and stunnel-3.8.exe write them; ordinary lines tell nothing.
const TLineRow kLines[] = {
    {"2026.12.17 03:54:46 LOG3[0]: s_connect: connect 127.0.0.1:59177: Connection refused (111)",
     R::Refused, " (111)"},
    {"LOG3[0]: s_connect: connect 192.0.2.1:6697: No route to host (113)", R::Unreachable, " (113)"},
    {"LOG3[0]: s_connect: connect 10.1.1.1:6697: Network is unreachable (101)", R::Unreachable, " (101)"},
    {"LOG3[0]: s_connect: s_poll_wait 192.0.2.1:6697: TIMEOUTconnect exceeded", R::Unreachable,
     " exceeded"},
    {"LOG3[0]: Error resolving \"nosuchhost.invalid\": Neither nodename nor servname known (EAI_NONAME)",
     R::NotResolved, "\"nosuchhost.invalid\": Neither nodename nor servname known (EAI_NONAME)"},
    {"LOG3[0]: No remote host resolved", R::NotResolved, ""},
    {"LOG4[0]: CERT: Pre-verification error: unable to get local issuer certificate", R::Untrusted,
     "unable to get local issuer certificate"},
    {"LOG4[0]: CERT: Pre-verification error: certificate has expired", R::Untrusted,
     "certificate has expired"},
    {"LOG4[0]: CERT: Subject checks failed", R::NameMismatch, ""},
    {"LOG4[0]: CERT: Certificate not found in local repository", R::PinChanged, ""},
    {"LOG3[0]: SSL_connect: ssl/record/ssl3_record.c:354: error:0A00010B:SSL routines::wrong version number",
     R::NotTls, ""},
    {"[.] Binding service [tunnel] to 127.0.0.1:6667: Address already in use (98)", R::PortInUse, " (98)"},
    {"[.] Binding service [tunnel] to 127.0.0.1:80: Permission denied (13)", std::nullopt, ""},
    {"[!] Binding service [tunnel] failed", R::CannotListen, "tunnel] failed"},
    {"[.] Binding service [tunnel] to 192.0.2.7:6667: Cannot assign requested address (99)",
     R::CannotListen, " (99)"},
    {"stunnel-3.8.exe: local port '1669x' is not a number from 1 to 65535", R::BadArgument,
     "local port '1669x' is not a number from 1 to 65535"},
    {"stunnel-3.8.exe: cannot read CA file '/nonexistent/ca.pem'", R::BadArgument,
     "cannot read CA file '/nonexistent/ca.pem'"},
    {"stunnel-3.8.exe: stunnel is not installed: install the stunnel4 package", R::StunnelMissing,
     ": install the stunnel4 package"},
    {"stunnel-3.8.exe: the trusted certificate trusted/h_6697.pem of h:6697 cannot be read; the connection is refused",
     R::PinUnusable, "trusted/h_6697.pem of h:6697 cannot be read; the connection is refused"},
    // Ordinary lines.
    {"LOG5[0]: Service [tunnel] accepted connection from 127.0.0.1:39818", std::nullopt, ""},
    {"LOG5[0]: Connection reset: 0 byte(s) sent to TLS, 0 byte(s) sent to socket", std::nullopt, ""},
    {"LOG3[0]: SSL_connect: ../ssl/statem/statem_clnt.c:1889: error:0A000086:SSL routines::certificate verify failed",
     std::nullopt, ""},
    {"LOG4[0]: Rejected by CERT at depth=0: CN=other.invalid", std::nullopt, ""},
    {"[ ] Binding service [tunnel]", std::nullopt, ""},
    {"", std::nullopt, ""},
};

TEST(TunnelReasonTest, LinesTellTheirReasons) {
  for (const TLineRow& row : kLines) {
    SCOPED_TRACE(row.Line);
    const std::optional<TLineReason> reason = ReasonOfLine(row.Line);
    ASSERT_EQ(reason.has_value(), row.Reason.has_value());
    if (!reason) continue;
    EXPECT_EQ(reason->Reason, *row.Reason);
    EXPECT_EQ(reason->Detail, row.Detail);
  }
}

TEST(TunnelReasonTest, TextsNameTheReasonInPlainWords) {
  const TTunnelPlace place{"127.0.0.1:6667", "irc.example.org", "irc.example.org:6697"};
  const struct {
    R Reason;
    const char* Detail;
    const char* Text;
  } rows[] = {
      {R::Refused, "", "Connection failed: the server irc.example.org:6697 refused it. Is the server down, or the port wrong?"},
      {R::Unreachable, "", "Connection failed: the server irc.example.org:6697 cannot be reached."},
      {R::Untrusted, "certificate has expired",
       "Connection failed: the certificate of irc.example.org is not trusted (certificate has expired)."},
      {R::NameMismatch, "",
       "Connection failed: the certificate of the server at irc.example.org:6697 is not made out for irc.example.org."},
      {R::NotResolved, "", "Connection failed: the server name irc.example.org cannot be resolved."},
      {R::NotTls, "", "Connection failed: the server irc.example.org:6697 does not speak SSL/TLS on that port."},
      {R::PinChanged, "",
       "Connection failed: the certificate of irc.example.org:6697 changed since you trusted it. Someone may be "
       "intercepting the connection: look at the new certificate before you trust it."},
      {R::PinUnusable, "trusted/irc.example.org_6697.pem of irc.example.org:6697 does not hold a PEM certificate",
       "The tunnel stopped: the trusted certificate trusted/irc.example.org_6697.pem of irc.example.org:6697 "
       "does not hold a PEM certificate"},
      {R::PortInUse, "", "The tunnel stopped: the local port 127.0.0.1:6667 is already in use by another program."},
      {R::CannotListen, "", "The tunnel stopped: it cannot listen on 127.0.0.1:6667."},
      {R::BadArgument, "local port 'x' is not a number from 1 to 65535",
       "The tunnel stopped: bad argument: local port 'x' is not a number from 1 to 65535"},
      {R::StunnelMissing, "", "The tunnel stopped: stunnel is missing; install the stunnel4 package."},
      {R::Ended, "exit status 1", "The tunnel stopped by itself (exit status 1)."},
      {R::CannotStart, "stunnel-3.8.exe: No such file or directory",
       "The tunnel cannot be started: stunnel-3.8.exe: No such file or directory"},
  };
  for (const auto& row : rows) EXPECT_EQ(ReasonText(row.Reason, place, row.Detail), row.Text);
}

TEST(TunnelReasonTest, OnlyConnectionFailuresLeaveTheTunnelRunning) {
  for (R r : {R::Refused, R::Unreachable, R::Untrusted, R::NameMismatch, R::NotResolved, R::NotTls,
              R::PinChanged})
    EXPECT_TRUE(IsConnectionReason(r));
  for (R r : {R::PortInUse, R::CannotListen, R::BadArgument, R::PinUnusable, R::StunnelMissing, R::Ended,
              R::CannotStart})
    EXPECT_FALSE(IsConnectionReason(r));
}

TEST(TunnelReasonTest, OnlyACertificateNotTrustedCanBeTrusted) {
  for (R r : {R::Untrusted, R::PinChanged}) EXPECT_TRUE(IsTrustReason(r));
  // A name mismatch stays a refusal: the certificate may be trusted, just not for this name.
  for (R r : {R::Refused, R::Unreachable, R::NameMismatch, R::NotResolved, R::NotTls, R::PortInUse,
              R::CannotListen, R::BadArgument, R::PinUnusable, R::StunnelMissing, R::Ended, R::CannotStart})
    EXPECT_FALSE(IsTrustReason(r));
}

// ---- one per reason per minute

TEST(NotifyLimiterTest, OnePerReasonPerMinute) {
  TNotifyLimiter<R> limiter;
  const auto t0 = TNotifyLimiter<R>::TClock::time_point{} + 1h;
  EXPECT_TRUE(limiter.Allow(R::Refused, t0));
  EXPECT_FALSE(limiter.Allow(R::Refused, t0 + 1s));
  EXPECT_FALSE(limiter.Allow(R::Refused, t0 + 59s));
  EXPECT_TRUE(limiter.Allow(R::Untrusted, t0 + 59s));  // another reason is another count
  EXPECT_TRUE(limiter.Allow(R::Refused, t0 + 60s));
  EXPECT_FALSE(limiter.Allow(R::Refused, t0 + 119s));
  limiter.Reset();
  EXPECT_TRUE(limiter.Allow(R::Refused, t0 + 119s));
  limiter.Forget(R::Refused);
  EXPECT_TRUE(limiter.Allow(R::Refused, t0 + 120s));
  EXPECT_FALSE(limiter.Allow(R::Refused, t0 + 121s));
}

// ---- the log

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
  ASSERT_TRUE(AppendToLogFile(Path, "new\n"));
  EXPECT_EQ(Read(Path), "old\nnew\n");
  EXPECT_EQ(Mode(Path), 0600u);
}

TEST_F(TunnelLogTest, PassingTheLimitCutsBackToTheNewestPartFromALineStart) {
  // Small limits, the same rule: past 100 bytes the newest 40 are kept.
  std::string written;
  for (int i = 0; i < 12; ++i) {
    const std::string line = "line " + std::to_string(i) + " .....\n";  // 13 or 14 bytes
    written += line;
    ASSERT_TRUE(AppendToLogFile(Path, line, 100, 40));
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
  EXPECT_FALSE(AppendToLogFile(Path, "x\n"));
}

TEST_F(TunnelLogTest, ALinkInPlaceOfTheLogIsNotFollowed) {
  fs::create_directories(fs::path(Path).parent_path());
  const std::string target = (FDir / "elsewhere").string();
  std::ofstream(target) << "precious\n";
  fs::create_symlink(target, Path);
  EXPECT_FALSE(AppendToLogFile(Path, "x\n"));
  EXPECT_EQ(Read(target), "precious\n");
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

TEST_F(TunnelReportTest, AFailedConnectionIsToldOncePerMinute) {
  Start();
  const std::string refused = "LOG3[0]: s_connect: connect 127.0.0.1:6697: Connection refused (111)\n";
  Report.Log().Feed(refused + refused);
  Clock += 30s;
  Report.Log().Feed(refused);
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "Connection failed: the server h:6697 refused it. Is the server down, or the port wrong?");
  Clock += 31s;
  Report.Log().Feed(refused);
  EXPECT_EQ(Texts.size(), 2u);
  // The log tells it too, beside stunnel's line.
  EXPECT_NE(Report.Log().Recent().back().find("vantrelix: Connection failed"), std::string::npos);
}

TEST_F(TunnelReportTest, EachStartThatEndsAtOnceIsToldButRetriesAreNot) {
  const std::string inUse = "[.] Binding service [tunnel] to 127.0.0.1:6667: Address already in use (98)\n";
  const std::string refused = "LOG3[0]: s_connect: connect 127.0.0.1:6697: Connection refused (111)\n";
  for (int start = 0; start < 3; ++start) {
    Start();
    Report.Log().Feed(inUse);
    Report.Ended(1);
    Clock += 5s;
  }
  EXPECT_EQ(Texts.size(), 3u);  // three starts by the user, three answers
  Start();
  Report.Log().Feed(refused);
  Start();  // the user starts again while the client retries
  Report.Log().Feed(refused);
  EXPECT_EQ(Texts.size(), 4u);  // one for the retrying client within the minute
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
  Report.Ended(143);
  ASSERT_EQ(Texts.size(), 1u);
  EXPECT_EQ(Texts[0], "The tunnel stopped by itself (exit status 143).");
  EXPECT_NE(Report.Log().Recent().end()[-2].find("vantrelix: tunnel ended by itself, exit status 143"),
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
  QAction* trust = Form1->PopupMenu1->Menu()->actions().at(itemTrustCertificate);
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

}  // namespace

// The Win32 process layer against the real API (under Wine in the tests),
// alone and under TExecFile, with real children (execfile_helper.exe, built
// beside this test program).
#include "execfile/Execfile.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "platform/text/Win1250.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/TempFolder.h"

using namespace Execfile;
namespace pp = platform::process;
namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

// Given without folder or extension: the program search must find it beside the test program, and
// the helper's first recorded argument is expected to be exactly this bare name.
const char* const Helper = "execfile_helper";

// Sets a variable both in the process environment block, which CreateProcess passes to children by
// default, and in the C runtime's copy, which getenv reads. Both are cleared on scope exit so that
// one test's settings don't reach the next.
class EnvGuard {
 public:
  EnvGuard(const char* Name, const std::string& Value) : FName(Name) {
    SetEnvironmentVariableA(Name, Value.c_str());
    _putenv_s(Name, Value.c_str());
  }
  ~EnvGuard() {
    SetEnvironmentVariableA(FName.c_str(), nullptr);
    _putenv_s(FName.c_str(), "");
  }

 private:
  std::string FName;
};

using Record = std::multimap<std::string, std::string>;

// Polls up to 3000 times at 10 ms, about 30 s. The helper writes a .tmp file and renames it, so
// once the name exists its content is whole. Lines without '=' are skipped, and repeated keys such
// as arg all stay in file order.
std::optional<Record> ReadRecord(const fs::path& Path) {
  // The helper writes its record at once after it starts; allow a slow machine.
  for (int i = 0; i < 3000 && !fs::exists(Path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(Path);
  if (!in) return std::nullopt;
  Record r;
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) r.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return r;
}

// Returns the arg entries in the order the helper wrote them, with argv[0] first, because the
// multimap keeps equal keys in insertion order.
std::vector<std::string> Args(const Record& R) {
  std::vector<std::string> args;
  auto [b, e] = R.equal_range("arg");
  for (auto it = b; it != e; ++it) args.push_back(it->second);
  return args;
}

// The key must be present in the record.
long Number(const Record& R, const std::string& Key) { return std::stol(R.find(Key)->second); }

// True once the process Pid has ended (or never was), waiting up to 30 s.
bool Ends(DWORD Pid) {
  // A pid that cannot be opened at all counts as ended.
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, Pid);
  if (!h) return true;
  // A timeout or a failed wait gives false.
  const bool ended = WaitForSingleObject(h, 30000) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

// Dispatches this thread's messages until Done() holds or 30 s have passed.
bool PumpUntil(const std::function<bool()>& Done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // With no handles this only sleeps up to 50 ms or until input arrives, so Done and the limit
    // are rechecked at least that often. Callbacks that come as messages, such as a thread
    // timer's, run only inside the DispatchMessageW below.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// Members initialize in declaration order, so FDir and FRecord exist before FRecordEnv reads
// FRecord. The destructor ignores removal errors, such as a file still held by a child.
class RealChild : public ::testing::Test {
 protected:
  RealChild() : FDir(MakeTempFolder("winproc-test")), FRecord(FDir / "record") {}
  ~RealChild() override {
    std::error_code ignored;
    fs::remove_all(FDir, ignored);
  }

  std::optional<Record> Recorded() { return ReadRecord(FRecord); }

  fs::path FDir;
  fs::path FRecord;
  EnvGuard FRecordEnv{"EXECFILE_HELPER_RECORD", FRecord.string()};
};

// The quoted pair must arrive as one argument without its quotes. wsHide must arrive as SW_HIDE
// with STARTF_USESHOWWINDOW set, since otherwise the helper records -1.
TEST_F(RealChild, CommandLineArrivesAsArgumentsWithTheWindowStyle) {
  TExecFile Exec(nullptr);
  Exec.SetCommandLine(Helper);
  Exec.SetParameters("-c -d 127.0.0.1:6667 \"two words\"");
  Exec.SetWindowStyle(wsHide);
  ASSERT_TRUE(Exec.Execute());
  auto r = Recorded();
  ASSERT_TRUE(r);
  EXPECT_THAT(Args(*r), ElementsAre(Helper, "-c", "-d", "127.0.0.1:6667", "two words"));
  EXPECT_EQ(Number(*r, "show"), SW_HIDE);
  EXPECT_EQ(Number(*r, "pid"), Exec.ProcessId());
}

// OnFail must fire exactly once for the failed start.
TEST_F(RealChild, AMissingProgramFailsWithTheSystemsCode2) {
  TExecFile Exec(nullptr);
  int fails = 0;
  Exec.SetOnFail([&](vcl::TComponent*) { ++fails; });
  Exec.SetCommandLine("no-such-program-anywhere");
  EXPECT_FALSE(Exec.Execute());
  EXPECT_EQ(Exec.ErrorCode(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(fails, 1);
}

// With wSuspend, Execute returns only after the 300 ms child has exited, so Terminate has nothing
// left to end and the exit code 7 is already known.
TEST_F(RealChild, SuspendWaitReturnsAfterTheChildEnded) {
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "300");
  EnvGuard code("EXECFILE_HELPER_EXIT", "7");
  TExecFile Exec(nullptr);
  Exec.SetCommandLine(Helper);
  Exec.SetWait(true);
  Exec.SetWaitStyle(wSuspend);
  ASSERT_TRUE(Exec.Execute());
  EXPECT_FALSE(Exec.Terminate());  // it has ended already
  EXPECT_EQ(Exec.ExitCode(), 7u);
}

void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD);
int Ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++Ticks; }

TEST_F(RealChild, RegularWaitDispatchesMessagesUntilTheChildEnds) {
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "600");
  Ticks = 0;
  // A windowless thread timer: its WM_TIMER waits in this thread's queue and CountTick runs only
  // when the message is dispatched. Ticks above 0 therefore shows that the regular wait pumps
  // messages.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, CountTick);
  TExecFile Exec(nullptr);
  Exec.SetCommandLine(Helper);
  Exec.SetWait(true);
  ASSERT_TRUE(Exec.Execute());
  KillTimer(nullptr, timer);
  EXPECT_TRUE(Exec.ProcessEnded());
  EXPECT_GT(Ticks, 0);
}

// WM_QUIT is already pending before the pump starts. PumpMessages must return its code 3 instead
// of waiting out the 60 s, and the child must still be running, so Terminate succeeds.
TEST_F(RealChild, AQuitRequestEndsTheWaitWithItsCode) {
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "60000");
  pp::StartRequest request;
  request.CommandLine = Helper;
  request.EndWithParent = true;
  auto child = pp::Process().Start(request);
  ASSERT_TRUE(child);
  PostQuitMessage(3);
  EXPECT_EQ(pp::Process().PumpMessages(*child), std::optional<int>(3));
  EXPECT_TRUE(child->Terminate(1));
}

// The plain grandchild comes from a bare CreateProcessA, so Terminate passes only if it takes the
// grandchild down along with the helper.
TEST_F(RealChild, TerminateEndsTheChildAndWhatItStarted) {
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "60000");
  EnvGuard grandchild("EXECFILE_HELPER_GRANDCHILD", "plain");
  TExecFile Exec(nullptr);
  Exec.SetCommandLine(Helper);
  ASSERT_TRUE(Exec.Execute());
  auto r = Recorded();
  ASSERT_TRUE(r);
  const auto grandchildPid = static_cast<DWORD>(Number(*r, "grandchild"));
  ASSERT_NE(grandchildPid, 0u);
  EXPECT_TRUE(Exec.Terminate());
  EXPECT_EQ(Exec.ExitCode(), STILL_ACTIVE);  // read before the end, as it was then
  EXPECT_TRUE(Ends(static_cast<DWORD>(Exec.ProcessId())));
  EXPECT_TRUE(Ends(grandchildPid));
  EXPECT_FALSE(Exec.Terminate());  // once ended, a second request fails
}

// The program is killed (TerminateProcess, no clean-up of its own): the
// system closes its job, and the tunnel it started goes with it.
TEST_F(RealChild, NoChildOutlivesAKilledProgram) {
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "60000");
  EnvGuard grandchild("EXECFILE_HELPER_GRANDCHILD", "guarded");
  pp::StartRequest request;
  request.CommandLine = Helper;  // no job of ours: only the helper's own job guards its child
  auto program = pp::Process().Start(request);
  ASSERT_TRUE(program);
  auto r = Recorded();
  ASSERT_TRUE(r);
  const auto tunnelPid = static_cast<DWORD>(Number(*r, "grandchild"));
  ASSERT_NE(tunnelPid, 0u);
  // A zero-timeout wait on a live process gives WAIT_TIMEOUT; the handle is needed only for this
  // check.
  HANDLE tunnel = OpenProcess(SYNCHRONIZE, FALSE, tunnelPid);
  ASSERT_TRUE(tunnel);
  EXPECT_EQ(WaitForSingleObject(tunnel, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // it runs
  CloseHandle(tunnel);
  EXPECT_TRUE(program->Terminate(9));
  EXPECT_TRUE(Ends(tunnelPid));
}

// Without Wait, Execute returns at once. The end notice arrives through the message queue, so
// ended stays 0 until PumpUntil dispatches it, and then it fires once, with exit code 5 available.
TEST_F(RealChild, OnEndedComesFromTheMessageLoopWithTheExitCode) {
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "200");
  EnvGuard code("EXECFILE_HELPER_EXIT", "5");
  TExecFile Exec(nullptr);
  int ended = 0;
  Exec.SetOnEnded([&](vcl::TComponent*) { ++ended; });
  Exec.SetCommandLine(Helper);
  ASSERT_TRUE(Exec.Execute());
  EXPECT_EQ(ended, 0);  // not before the loop runs
  ASSERT_TRUE(PumpUntil([&] { return ended > 0; }));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Exec.ExitCode(), 5u);
}

// After Terminate no end notice may come. Ten pump turns of up to 50 ms each give any queued
// notice time to arrive.
TEST_F(RealChild, NoOnEndedAfterTerminate) {
  EnvGuard sleep("EXECFILE_HELPER_SLEEP_MS", "60000");
  TExecFile Exec(nullptr);
  int ended = 0;
  Exec.SetOnEnded([&](vcl::TComponent*) { ++ended; });
  Exec.SetCommandLine(Helper);
  ASSERT_TRUE(Exec.Execute());
  ASSERT_TRUE(Exec.Terminate());
  PumpUntil([] {
    static int turns = 0;
    return ++turns > 10;
  });
  EXPECT_EQ(ended, 0);
}

TEST_F(RealChild, TheChildsOutputComesThroughAPipe) {
  EnvGuard say("EXECFILE_HELPER_SAY", "1");
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  // _open_osfhandle hands writeEnd to the C runtime, so the _close below also closes that handle.
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY);
  ASSERT_GE(fd, 0);
  TExecFile Exec(nullptr);
  Exec.SetCommandLine(Helper);
  Exec.SetWindowStyle(wsHide);
  Exec.SetOutput(fd);
  ASSERT_TRUE(Exec.Execute());
  _close(fd);  // the child's copy alone keeps the pipe open now
  // ReadFile fails once every write end is closed, which happens only after the child exits.
  // Finding both lines shows that stdout and stderr both went into the pipe.
  std::string text;
  char buffer[256];
  DWORD n = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  CloseHandle(readEnd);
  EXPECT_NE(text.find("out: hello"), std::string::npos) << text;
  EXPECT_NE(text.find("err: hello"), std::string::npos) << text;
}

// The bare name must resolve to the own folder with .exe added and error 0. A program found only
// in the current folder must not be found, while its full path comes back unchanged. The current
// folder is restored before any check, so a failure cannot leave the process in the temporary
// folder.
TEST(WinProgramSearch, BesideTheProgramNeverInTheCurrentFolder) {
  int error = -1;
  const std::string found = pp::FindProgram(Helper, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(found, pp::OwnDirectory() + Helper + ".exe");

  const fs::path dir = MakeTempFolder("winproc-cwd");
  fs::copy_file(found, dir / "only-here.exe");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const std::string none = pp::FindProgram("only-here", error);
  fs::current_path(before);
  EXPECT_EQ(none, "");
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(pp::FindProgram((dir / "only-here.exe").string(), error), (dir / "only-here.exe").string());
  fs::remove_all(dir);
}

// A file type of the test's own, opened by the helper, and one that nothing
// opens. (Wine's shell reads the classes root alone, not the user's classes.)
TEST(WinAssociation, TheShellsAssociationOrTwoOrThirtyOne) {
  // Registry sizes are in bytes and include the terminating null: sizeof on the literal counts it,
  // and so does (size + 1) * sizeof(wchar_t) for the command.
  const std::wstring helper = platform::WideFromWin1250(pp::OwnDirectory()) + L"execfile_helper.exe";
  const std::wstring command = L"\"" + helper + L"\" \"%1\"";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, L".vantrelixtest", nullptr, REG_SZ,
                            L"VantrelixTestFile", sizeof L"VantrelixTestFile"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT,
                            L"VantrelixTestFile\\shell\\open\\command", nullptr,
                            REG_SZ, command.c_str(),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const fs::path dir = MakeTempFolder("winproc-assoc");
  std::ofstream(dir / "notes.vantrelixtest") << "x";
  std::ofstream(dir / "notes.nothingopensthis") << "x";

  std::string program;
  // A result above SE_ERR_MAX means found. No association gives SE_ERR_NOASSOC with
  // ERROR_NO_ASSOCIATION, and a missing file gives SE_ERR_FNF with ERROR_FILE_NOT_FOUND.
  EXPECT_GT(pp::Process().FindExecutable((dir / "notes.vantrelixtest").string(), program),
            pp::SE_ERR_MAX);
  EXPECT_EQ(fs::path(program).filename(), "execfile_helper.exe") << program;
  EXPECT_EQ(pp::Process().FindExecutable((dir / "notes.nothingopensthis").string(), program),
            pp::SE_ERR_NOASSOC);
  EXPECT_EQ(pp::Process().LastError(), static_cast<std::uint32_t>(ERROR_NO_ASSOCIATION));
  EXPECT_EQ(pp::Process().FindExecutable((dir / "missing.vantrelixtest").string(), program),
            pp::SE_ERR_FNF);
  EXPECT_EQ(pp::Process().LastError(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

  // Reached when every ASSERT passed, even if an EXPECT failed.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L"VantrelixTestFile");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L".vantrelixtest");
  fs::remove_all(dir);
}

}  // namespace

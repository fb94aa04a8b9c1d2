// TExecFile against the recording process layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execfile/Execfile.h"
#include "tests/execfile/FakeProcess.h"

using namespace Execfile;
using fake::FakeProcess;
using fake::ProgramExit;
using testing::ElementsAre;
namespace pp = platform::process;

namespace {

// Each test gets a fresh fake process layer and a launcher owned by a component. The OnFail
// handler copies ErrorCode() while the event runs, so a test can check that the code was stored
// before the event fired. Members are destroyed in reverse order, so Owner, and with it Exec, goes
// before the Process that Exec points at.
class ExecFileTest : public testing::Test {
 protected:
  ExecFileTest() {
    Exec.SetOnFail([this](vcl::TComponent* Sender) {
      ++Fails;
      FailSender = Sender;
      FailCode = Exec.ErrorCode();
    });
  }
  FakeProcess Process;
  vcl::TComponent Owner{nullptr};
  // The reference is bound to a heap object that is never deleted here. Its lifetime rests on
  // Owner.
  TExecFile& Exec = *new TExecFile(&Owner, &Process);  // owned by Owner
  int Fails = 0;
  vcl::TComponent* FailSender = nullptr;
  std::uint32_t FailCode = 0;
};

TEST_F(ExecFileTest, NewInstanceHasFirstValues) {
  EXPECT_FALSE(Exec.Associate());
  EXPECT_EQ(Exec.CommandLine(), "");
  EXPECT_EQ(Exec.Parameters(), "");
  EXPECT_EQ(Exec.Priority(), pcNormal);
  EXPECT_FALSE(Exec.Wait());
  EXPECT_EQ(Exec.WaitStyle(), wRegular);
  EXPECT_EQ(Exec.WindowStyle(), wsNorm);
  // A separate instance is needed here because the fixture's constructor has already set an OnFail
  // handler on Exec.
  EXPECT_FALSE(TExecFile(nullptr, &Process).OnFail());
  EXPECT_EQ(Exec.ErrorCode(), 0u);
  EXPECT_EQ(Exec.ErrorText(), "");
  EXPECT_EQ(Exec.ProcessId(), 0);
  EXPECT_EQ(Exec.Owner(), &Owner);
}

// The command line and the parameters are each cut to 255 characters when set, not only when
// joined.
TEST_F(ExecFileTest, LongTextKeepsFirst255Characters) {
  Exec.SetCommandLine(std::string(300, 'c'));
  Exec.SetParameters(std::string(256, 'p'));
  EXPECT_EQ(Exec.CommandLine(), std::string(255, 'c'));
  EXPECT_EQ(Exec.Parameters(), std::string(255, 'p'));
}

struct JoinCase {
  std::string CommandLine, Parameters, Started;
};
void PrintTo(const JoinCase& c, std::ostream* os) {
  *os << c.CommandLine.size() << "+" << c.Parameters.size() << " characters";
}

class CommandJoin : public ExecFileTest, public testing::WithParamInterface<JoinCase> {};

// The launcher joins the command line, one space and the parameters, then cuts the result to 255
// characters.
TEST_P(CommandJoin, StartsJoinedLineCutAt255) {
  Exec.SetCommandLine(GetParam().CommandLine);
  Exec.SetParameters(GetParam().Parameters);
  ASSERT_TRUE(Exec.Execute());
  ASSERT_EQ(Process.Starts.size(), 1u);
  EXPECT_EQ(Process.Starts[0].CommandLine, GetParam().Started);
}

// With 255 'a' the joined line is 255 + 1 + 1 = 257 characters, so the space and "x" are cut off.
// With 254 'a' only the space fits. With 253 'a' and "xyz" the line keeps " x". Empty parameters
// still leave the trailing space.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandJoin,
    testing::Values(JoinCase{"stunnel.exe", "", "stunnel.exe "},
                    JoinCase{"stunnel.exe", "-c -d 6667", "stunnel.exe -c -d 6667"},
                    JoinCase{std::string(255, 'a'), "x", std::string(255, 'a')},
                    JoinCase{std::string(254, 'a'), "x", std::string(254, 'a') + " "},
                    JoinCase{std::string(253, 'a'), "xyz", std::string(253, 'a') + " x"}));

struct StyleCase {
  TWindowStyle Style;
  unsigned Show;
};
void PrintTo(const StyleCase& c, std::ostream* os) { *os << "show " << c.Show; }

class ShowWindow : public ExecFileTest, public testing::WithParamInterface<StyleCase> {};

// The expected structure values and show values are checked as plain numbers, both in the
// launcher's StartupInfo and in the request passed to Start.
TEST_P(ShowWindow, FollowsWindowStyle) {
  Exec.SetWindowStyle(GetParam().Style);
  ASSERT_TRUE(Exec.Execute());
  EXPECT_EQ(Exec.StartupInfo().cb, 68u);
  EXPECT_EQ(Exec.StartupInfo().dwFlags, 1u);
  EXPECT_EQ(Exec.StartupInfo().wShowWindow, GetParam().Show);
  EXPECT_EQ(Process.Starts.at(0).ShowWindow, GetParam().Show);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowWindow,
                         testing::Values(StyleCase{wsNorm, 1}, StyleCase{wsMinimize, 2},
                                         StyleCase{wsMaximize, 3}, StyleCase{wsHide, 0},
                                         StyleCase{wsMinNoActivate, 7},
                                         StyleCase{wsShowNoActivate, 8}));

struct PriorityCase {
  TPriorityClass Priority;
  std::uint32_t Flag;
};
void PrintTo(const PriorityCase& c, std::ostream* os) { *os << "flag " << c.Flag; }

class PriorityFlag : public ExecFileTest, public testing::WithParamInterface<PriorityCase> {};

// Each start's creation flags are the priority flag ORed with 0x10, whatever priority is chosen.
TEST_P(PriorityFlag, FollowsPriorityWithNewConsole) {
  Exec.SetPriority(GetParam().Priority);
  ASSERT_TRUE(Exec.Execute());
  EXPECT_EQ(Exec.PriorityFlag(), GetParam().Flag);
  EXPECT_EQ(Process.Starts.at(0).CreationFlags, GetParam().Flag | 0x10u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PriorityFlag,
                         testing::Values(PriorityCase{pcNormal, 0x20}, PriorityCase{pcIdle, 0x40},
                                         PriorityCase{pcHigh, 0x80},
                                         PriorityCase{pcRealTime, 0x100}));

// Only one start is logged, so without Associate a refused start never reaches the lookup.
TEST_F(ExecFileTest, RefusedStartWithoutAssociateFailsOnce) {
  Exec.SetCommandLine("missing.exe");
  Process.Refusals = {2};
  EXPECT_FALSE(Exec.Execute());
  EXPECT_EQ(Fails, 1);
  EXPECT_EQ(FailSender, &Exec);
  EXPECT_EQ(FailCode, 2u);  // stored before the event
  EXPECT_EQ(Exec.ErrorText(), "No such file or directory");
  EXPECT_THAT(Process.Log, ElementsAre("Start(missing.exe )"));
}

TEST_F(ExecFileTest, FailureWithoutOnFailJustReturnsFalse) {
  TExecFile bare(nullptr, &Process);
  Process.Refusals = {13};
  EXPECT_FALSE(bare.Execute());
  EXPECT_EQ(bare.ErrorCode(), 13u);
}

// The fake refuses the first start with 2 and lets the second start run. A later success leaves
// ErrorCode at 2 rather than clearing it.
TEST_F(ExecFileTest, SuccessfulStartKeepsLastFailureCode) {
  Process.Refusals = {2, 0};
  EXPECT_FALSE(Exec.Execute());
  EXPECT_TRUE(Exec.Execute());
  EXPECT_EQ(Exec.ErrorCode(), 2u);
}

struct LookupCase {
  int Result;
  std::vector<std::string> Log;
  bool Started;
};
void PrintTo(const LookupCase& c, std::ostream* os) { *os << "lookup " << c.Result; }

class Association : public ExecFileTest, public testing::WithParamInterface<LookupCase> {};

// The first start is refused with 2, which sends the launcher to FindExecutable. The fake hands
// back a program, and the launcher starts it, only for answers above 32. Otherwise the fake's
// LookupError 1155 becomes the error, and OnFail fires once. On success ErrorCode is 0 even though
// the first start was refused.
TEST_P(Association, SecondStartOnlyAboveThirtyTwo) {
  Exec.SetAssociate(true);
  Exec.SetCommandLine("notes.txt");
  Exec.SetParameters("-r");
  Process.Refusals = {2};
  Process.LookupResult = GetParam().Result;
  Process.LookupError = 1155;
  EXPECT_EQ(Exec.Execute(), GetParam().Started);
  EXPECT_EQ(Process.Log, GetParam().Log);
  EXPECT_EQ(Fails, GetParam().Started ? 0 : 1);
  EXPECT_EQ(Exec.ErrorCode(), GetParam().Started ? 0u : 1155u);
  EXPECT_EQ(Exec.AssociatedProgram(), GetParam().Started ? "/usr/bin/viewer" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Association,
    testing::Values(LookupCase{32, {"Start(notes.txt -r)", "FindExecutable(notes.txt)"}, false},
                    LookupCase{31, {"Start(notes.txt -r)", "FindExecutable(notes.txt)"}, false},
                    LookupCase{2, {"Start(notes.txt -r)", "FindExecutable(notes.txt)"}, false},
                    LookupCase{33,
                               {"Start(notes.txt -r)", "FindExecutable(notes.txt)",
                                "Start(/usr/bin/viewer notes.txt -r)"},
                               true}));

// The second start is "/usr/bin/viewer " + 200 'f' + " " + 100 'p', which is 316 characters, cut
// to 255, so most of the parameters are lost.
TEST_F(ExecFileTest, AssociatedLineIsCutAt255) {
  Exec.SetAssociate(true);
  Exec.SetCommandLine(std::string(200, 'f'));
  Exec.SetParameters(std::string(100, 'p'));
  Process.Refusals = {2};
  ASSERT_TRUE(Exec.Execute());
  std::string joined = "/usr/bin/viewer " + std::string(200, 'f') + " " + std::string(100, 'p');
  EXPECT_EQ(Process.Starts.at(1).CommandLine, joined.substr(0, 255));
}

// When the associated program's start is also refused, its code (8) replaces the first refusal's
// code (2).
TEST_F(ExecFileTest, RefusedSecondStartReportsItsError) {
  Exec.SetAssociate(true);
  Exec.SetCommandLine("notes.txt");
  Process.Refusals = {2, 8};
  EXPECT_FALSE(Exec.Execute());
  EXPECT_EQ(Fails, 1);
  EXPECT_EQ(Exec.ErrorCode(), 8u);
  EXPECT_EQ(Process.Starts.size(), 2u);
}

TEST_F(ExecFileTest, WithoutWaitReturnsWhileChildRuns) {
  EXPECT_TRUE(Exec.Execute());
  EXPECT_FALSE(Exec.Waiting());
  EXPECT_FALSE(Process.Child->Ended);
  EXPECT_EQ(Exec.ProcessId(), Process.Child->Pid());
}

TEST_F(ExecFileTest, SuspendWaitBlocksUntilChildEnded) {
  Exec.SetWait(true);
  Exec.SetWaitStyle(wSuspend);
  EXPECT_TRUE(Exec.Execute());
  EXPECT_THAT(Process.Log, ElementsAre("Start( )", "WaitEnded(infinite)"));
  EXPECT_FALSE(Exec.Waiting());
}

// Log trace: the first pump runs the scripted step, and WaitEnded(0) is false. The second pump
// finds the script empty and ends the fake child, so WaitEnded(0) is true. ProcessMessages then
// runs once after the loop.
TEST_F(ExecFileTest, RegularWaitDispatchesUntilChildEnds) {
  Exec.SetWait(true);
  bool waitingInside = false;
  Process.Messages.push_back([&]() -> std::optional<int> {
    waitingInside = Exec.Waiting();
    return std::nullopt;
  });
  EXPECT_TRUE(Exec.Execute());
  EXPECT_TRUE(waitingInside);
  EXPECT_FALSE(Exec.Waiting());
  EXPECT_TRUE(Exec.ProcessEnded());
  EXPECT_THAT(Process.Log, ElementsAre("Start( )", "PumpMessages", "WaitEnded(0)", "PumpMessages",
                                       "WaitEnded(0)", "ProcessMessages"));
}

// The step returns 7, so the launcher calls ExitProgram(7), which throws. Nothing after it is
// logged, not even a WaitEnded check.
TEST_F(ExecFileTest, QuitDuringRegularWaitEndsProgramWithItsCode) {
  Exec.SetWait(true);
  Process.Messages.push_back([] { return std::optional<int>(7); });
  try {
    Exec.Execute();
    FAIL() << "Execute returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.Code, 7);
  }
  EXPECT_THAT(Process.Log, ElementsAre("Start( )", "PumpMessages", "ExitProgram(7)"));
}

// Terminate inside the pump marks the fake child ended, so the next WaitEnded(0) succeeds and the
// wait returns true.
TEST_F(ExecFileTest, TerminateFromHandlerEndsRegularWait) {
  Exec.SetWait(true);
  bool terminated = false;
  Process.Messages.push_back([&]() -> std::optional<int> {
    terminated = Exec.Terminate();
    return std::nullopt;
  });
  EXPECT_TRUE(Exec.Execute());
  EXPECT_TRUE(terminated);
  EXPECT_EQ(Exec.ExitCode(), 259u);
}

TEST_F(ExecFileTest, TerminateBeforeExecuteFails) {
  EXPECT_FALSE(Exec.Terminate());
  EXPECT_EQ(Exec.ExitCode(), 0u);
}

// The fake child stores whatever code Terminate is given. Its ExitCode of 259 therefore shows the
// code the launcher passes.
TEST_F(ExecFileTest, TerminateRunningChildGivesStillActiveCode) {
  ASSERT_TRUE(Exec.Execute());
  EXPECT_TRUE(Exec.Terminate());
  EXPECT_EQ(Exec.ExitCode(), 259u);
  EXPECT_EQ(Process.Child->ExitCode, 259u);
  EXPECT_FALSE(Exec.Terminate());  // already ended: refused, nothing signalled
}

// EndByItself runs the handler that the launcher registered through Watch. The launcher relays it
// as OnEnded with itself as sender, and afterwards Terminate is refused.
TEST_F(ExecFileTest, OnEndedWhenChildEndsByItself) {
  vcl::TComponent* sender = nullptr;
  Exec.SetOnEnded([&](vcl::TComponent* Sender) { sender = Sender; });
  ASSERT_TRUE(Exec.Execute());
  Process.Child->EndByItself(3);
  EXPECT_EQ(sender, &Exec);
  EXPECT_FALSE(Exec.Terminate());
  EXPECT_EQ(Exec.ExitCode(), 3u);
}

TEST_F(ExecFileTest, ExitCodeOfAChildThatEndedIsReadBeforeOnEnded) {
  std::uint32_t seen = 0;
  Exec.SetOnEnded([&](vcl::TComponent*) { seen = Exec.ExitCode(); });
  ASSERT_TRUE(Exec.Execute());
  Process.Child->EndByItself(2);
  EXPECT_EQ(seen, 2u);
}

// Output is sticky: a value set once goes with each later start until it is set again.
TEST_F(ExecFileTest, OutputGoesWithEveryStartUntilChanged) {
  EXPECT_EQ(Exec.Output(), -1);  // as the window style says, by default
  ASSERT_TRUE(Exec.Execute());
  Exec.SetOutput(7);
  ASSERT_TRUE(Exec.Execute());
  ASSERT_TRUE(Exec.Execute());
  Exec.SetOutput(-1);
  ASSERT_TRUE(Exec.Execute());
  ASSERT_EQ(Process.Starts.size(), 4u);
  EXPECT_EQ(Process.Starts[0].Output, -1);
  EXPECT_EQ(Process.Starts[1].Output, 7);
  EXPECT_EQ(Process.Starts[2].Output, 7);
  EXPECT_EQ(Process.Starts[3].Output, -1);
}

// The first child's watcher still fires after the second start, but the launcher must ignore it.
// The fake's Terminate clears the second child's watcher, so its later end reaches nobody.
TEST_F(ExecFileTest, NoOnEndedAfterTerminateOrForReplacedChild) {
  int ended = 0;
  Exec.SetOnEnded([&](vcl::TComponent*) { ++ended; });
  ASSERT_TRUE(Exec.Execute());
  auto first = Process.Child;
  ASSERT_TRUE(Exec.Execute());
  first->EndByItself(0);  // no longer the child last started
  EXPECT_TRUE(Exec.Terminate());
  Process.Child->EndByItself(0);
  EXPECT_EQ(ended, 0);
}

// After a waited start no watcher is left on the child.
TEST_F(ExecFileTest, NoOnEndedAfterWaitedChild) {
  int ended = 0;
  Exec.SetOnEnded([&](vcl::TComponent*) { ++ended; });
  Exec.SetWait(true);
  ASSERT_TRUE(Exec.Execute());
  EXPECT_FALSE(Process.Child->OnEnded);
}

}  // namespace

// What the launcher costs: Execute + Terminate of the helper next to a bare
// posix_spawn + kill of the same helper, and the processor time a wRegular
// wait uses while a child runs for two seconds.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <string>

#include "execfile/Execfile.h"
#include "platform/process/CommandLine.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string HelperPath = platform::process::OwnDirectory() + "execfile_helper";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The same helper by hand: plain, or in a session of its own as the launcher
// starts it (a new session is also a new scheduler autogroup, which costs).
void SpawnAndKill(bool NewSession = false) {
  char* argv[] = {const_cast<char*>(HelperPath.c_str()), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (NewSession) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  if (posix_spawn(&pid, HelperPath.c_str(), nullptr, &attr, argv, environ) != 0) std::abort();
  posix_spawnattr_destroy(&attr);
  kill(NewSession ? -pid : pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void ExecuteAndTerminate(Execfile::TExecFile& Exec) {
  if (!Exec.Execute()) std::abort();
  Exec.Terminate();
}

void BM_ExecuteTerminate(benchmark::State& state) {
  Execfile::TExecFile exec(nullptr);
  exec.SetCommandLine("execfile_helper");
  exec.SetWindowStyle(Execfile::wsHide);
  for (auto _ : state) ExecuteAndTerminate(exec);
}
BENCHMARK(BM_ExecuteTerminate)->Unit(benchmark::kMicrosecond);

void BM_PosixSpawnKill(benchmark::State& state) {
  for (auto _ : state) SpawnAndKill();
}
BENCHMARK(BM_PosixSpawnKill)->Unit(benchmark::kMicrosecond);

void BM_PosixSpawnSetsidKill(benchmark::State& state) {
  for (auto _ : state) SpawnAndKill(true);
}
BENCHMARK(BM_PosixSpawnSetsidKill)->Unit(benchmark::kMicrosecond);

// All three in every iteration, taking turns at going first, so a busy
// machine and warm caches weigh on each alike. ratio: the launcher over the
// bare posix_spawn + kill; ratio_setsid: over the same in a new session.
void BM_LauncherOverBareRatio(benchmark::State& state) {
  Execfile::TExecFile exec(nullptr);
  exec.SetCommandLine("execfile_helper");
  exec.SetWindowStyle(Execfile::wsHide);
  Clock::duration spent[3]{};
  int first = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < 3; ++turn) {
      int who = (first + turn) % 3;
      auto t0 = Clock::now();
      if (who == 0)
        ExecuteAndTerminate(exec);
      else
        SpawnAndKill(who == 2);
      spent[who] += Clock::now() - t0;
    }
    first = (first + 1) % 3;
  }
  state.counters["ratio"] = Seconds(spent[0]) / Seconds(spent[1]);
  state.counters["ratio_setsid"] = Seconds(spent[0]) / Seconds(spent[2]);
}
BENCHMARK(BM_LauncherOverBareRatio)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_RegularWaitCpu(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_execfile";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  setenv("EXECFILE_HELPER_SLEEP_MS", "2000", 1);
  Execfile::TExecFile exec(nullptr);
  exec.SetCommandLine("execfile_helper");
  exec.SetWait(true);
  exec.SetWaitStyle(Execfile::wRegular);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double c0 = CpuSeconds();
    auto t0 = Clock::now();
    exec.Execute();
    wall += Seconds(Clock::now() - t0);
    cpu += CpuSeconds() - c0;
  }
  unsetenv("EXECFILE_HELPER_SLEEP_MS");
  state.counters["wait_s"] = wall;
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_RegularWaitCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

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

void SpawnAndKill() {
  char* argv[] = {const_cast<char*>(HelperPath.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, HelperPath.c_str(), nullptr, nullptr, argv, environ) != 0) std::abort();
  kill(pid, SIGKILL);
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

// Both in turn in every iteration, so a busy machine weighs on both alike.
void BM_LauncherOverBareRatio(benchmark::State& state) {
  Execfile::TExecFile exec(nullptr);
  exec.SetCommandLine("execfile_helper");
  exec.SetWindowStyle(Execfile::wsHide);
  Clock::duration launcher{}, bare{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    ExecuteAndTerminate(exec);
    auto t1 = Clock::now();
    SpawnAndKill();
    launcher += t1 - t0;
    bare += Clock::now() - t1;
  }
  state.counters["ratio"] = Seconds(launcher) / Seconds(bare);
}
BENCHMARK(BM_LauncherOverBareRatio)->Unit(benchmark::kMicrosecond)->Iterations(400);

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

// Settings engine speed beside a bare loop of 512-byte reads over the same
// file, in files of 1 KB, 64 KB and 1 MB. Prints each lookup and write as a
// ratio to the bare loop; a missing-key lookup should stay within 1.5x.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "ini/ini.h"
#include "platform/file/PosixFile.h"

namespace {

const char* const kPresentKey = "ServerMiddle";

// "[Main]", numbered server lines with one present key halfway, "[End]".
std::string SettingsText(size_t size) {
  std::string text = "[Main]\r\nAutostart=NO\r\n";
  std::string tail = "[End]\r\n";
  bool present = false;
  for (int i = 0; text.size() + tail.size() < size; ++i) {
    if (!present && text.size() >= size / 2) {
      text += std::string(kPresentKey) + "=irc.example.net:6697*Middle\r\n";
      present = true;
    }
    text += "Server" + std::to_string(i) + "=irc" + std::to_string(i) + ".example.net:6697*Network\r\n";
  }
  return text + tail;
}

std::string MakeFile(const std::filesystem::path& dir, const std::string& name, size_t size) {
  const std::string path = (dir / (name + ".ini")).string();
  std::ofstream(path, std::ios::binary) << SettingsText(size);
  return path;
}

void BareReads(benchmark::State& state, const std::string& path) {
  platform::PosixFile file;
  file.Bind(path);
  file.OpenExisting();
  char block[512];
  for (auto _ : state) {
    file.SetPosition(0);
    while (file.ReadBlock(block, sizeof block) > 0) {
    }
    benchmark::DoNotOptimize(block);
  }
  if (file.TakeError() != 0) state.SkipWithError("read failed");
}

void Lookup(benchmark::State& state, const std::string& path, const std::string& key, int want) {
  TIniEngine engine;
  uint8_t status = 0;
  engine.IniOpen(path, status);
  std::string value;
  for (auto _ : state) {
    engine.IniRead(key, value, status);
    benchmark::DoNotOptimize(value);
  }
  if (status != want) state.SkipWithError("unexpected status");
}

// The file layer with no journal: each write as it was before journals.
class NoJournalFile : public platform::PosixFile {
 public:
  std::unique_ptr<platform::File> NewFile() override { return nullptr; }
};

// Alternating lengths, so every write moves the whole rest of the file.
void ReplaceNearStart(benchmark::State& state, const std::string& path, bool journal = true) {
  TIniEngine engine = journal ? TIniEngine() : TIniEngine(std::make_unique<NoJournalFile>());
  uint8_t status = 0;
  engine.IniOpen(path, status);
  bool yes = false;
  for (auto _ : state) {
    engine.IniWrite("Autostart", (yes = !yes) ? "YES" : "NO", status);
    if (status != 0) state.SkipWithError("write failed");
  }
}

// Collects each benchmark's CPU time (user and system, so the reads count)
// besides printing it as usual; on a busy machine it is steadier than wall time.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
      {
        times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        real_times[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
  }
  std::map<std::string, double> times, real_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string templ = (std::filesystem::temp_directory_path() / "bench-ini-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(templ.data());

  const size_t sizes[] = {1024, 64 * 1024, 1024 * 1024};
  for (size_t size : sizes) {
    const std::string n = std::to_string(size);
    const std::string path = MakeFile(dir, "read-" + n, size);
    benchmark::RegisterBenchmark(("bare_reads/" + n).c_str(), BareReads, path);
    benchmark::RegisterBenchmark(("present_key/" + n).c_str(), Lookup, path, kPresentKey, 0);
    benchmark::RegisterBenchmark(("missing_key/" + n).c_str(), Lookup, path, "Missing", 204);
    benchmark::RegisterBenchmark(("replace_near_start/" + n).c_str(), ReplaceNearStart,
                                 MakeFile(dir, "write-" + n, size), true);
    // The journal's cost: the same save with and without it, in wall time,
    // since what it adds is mostly waiting for the disk.
    benchmark::RegisterBenchmark(("save_journal/" + n).c_str(), ReplaceNearStart,
                                 MakeFile(dir, "journal-" + n, size), true)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("save_plain/" + n).c_str(), ReplaceNearStart,
                                 MakeFile(dir, "plain-" + n, size), false)
        ->UseRealTime();
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::filesystem::remove_all(dir);

  std::printf("\nCPU time as a ratio to the bare loop of 512-byte reads (target: missing key <= 1.5)\n");
  std::printf("%10s %12s %12s %19s\n", "size", "present_key", "missing_key", "replace_near_start");
  for (size_t size : sizes) {
    const std::string n = std::to_string(size);
    const double bare = reporter.times["bare_reads/" + n];
    auto ratio = [&](const char* name) {
      const auto it = reporter.times.find(std::string(name) + "/" + n);
      return it == reporter.times.end() || bare <= 0 ? 0.0 : it->second / bare;
    };
    std::printf("%10zu %12.2f %12.2f %19.2f\n", size, ratio("present_key"), ratio("missing_key"),
                ratio("replace_near_start"));
  }
  std::printf("\nA length-changing save near the file's start, wall time with the journal\n"
              "against without it\n%10s %14s %14s %8s\n", "size", "journal (us)", "plain (us)", "ratio");
  for (size_t size : sizes) {
    const std::string n = std::to_string(size);
    const double journal = reporter.real_times["save_journal/" + n];
    const double plain = reporter.real_times["save_plain/" + n];
    std::printf("%10zu %14.1f %14.1f %8.2f\n", size, journal / 1000, plain / 1000,
                plain > 0 ? journal / plain : 0.0);
  }
  return 0;
}

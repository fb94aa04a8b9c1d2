// Loading the saved server list at start-up: 500 entries as the program's
// own Save writes them, the same file with a hand-edited count of two
// thousand million, and that count in a file of three entries. The count is
// bounded by the file's lines, so the huge counts cost what the file holds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QComboBox>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "QtControls.h"
#include "FakeProcess.h"
#include "app/Unit1.h"
#include "ini/ini.h"
#include "platform/tray/FakeNotifyArea.h"
#include "platform/vcl/Application.h"

namespace {

std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

// One panel in a temporary directory, for the whole run.
struct TBench {
  TBench() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrelix-bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Dir = pattern;
    std::filesystem::current_path(Dir);
    App = std::make_unique<TApplication>(Argc, Argv);
    Form1 = new TForm1(App.get(), &Area, &Process);  // owned by the application
    // 500 entries, written by the program's own Save.
    IniOpen("Vantrel.ini", IniStatus);
    for (int i = 1; i <= 500; ++i)
      Form1->ComboBox1.AddItem("irc" + std::to_string(i) + ".example.net:6697*Network " + std::to_string(i));
    SaveServerList();
    TheIniEngine() = TIniEngine();
    Saved = ReadAll("Vantrel.ini");
    HugeCount = std::regex_replace(Saved, std::regex("Servers=500"), "Servers=2000000000");
    SmallHuge = "[Main]\r\nServers=2000000000\r\nServer1=a:1*A\r\nServer2=b:2*B\r\nServer3=c:3*C\r\n[End]\r\n";
  }
  ~TBench() {
    App.reset();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(Dir);
  }
  // Loads the list from Text with a fresh engine; answers the number of entries.
  int Load(const std::string& Text) {
    WriteAll("Vantrel.ini", Text);
    TheIniEngine() = TIniEngine();
    Combo(Form1->ComboBox1)->clear();
    IniOpen("Vantrel.ini", IniStatus);
    LoadServerList();
    return Form1->ComboBox1.ItemCount();
  }

  int Argc = 1;
  char Arg0[16] = "bench";
  char* Argv[2] = {Arg0, nullptr};
  std::filesystem::path Dir;
  platform::tray::TFakeNotifyArea Area;
  TFakeProcess Process;
  std::unique_ptr<TApplication> App;
  std::string Saved, HugeCount, SmallHuge;
};

TBench& Bench() {
  static TBench bench;
  return bench;
}

void Run(benchmark::State& State, const std::string& Text, int Expected) {
  for (auto _ : State)
    if (Bench().Load(Text) != Expected) State.SkipWithError("wrong number of entries");
}

void BM_Saved500(benchmark::State& State) { Run(State, Bench().Saved, 500); }
void BM_Saved500WithHugeCount(benchmark::State& State) { Run(State, Bench().HugeCount, 500); }
void BM_ThreeEntriesWithHugeCount(benchmark::State& State) { Run(State, Bench().SmallHuge, 3); }

BENCHMARK(BM_Saved500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Saved500WithHugeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeEntriesWithHugeCount)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

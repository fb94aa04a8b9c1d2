// The fuzz target: the input's bytes choose a settings file and a program of
// calls, which run on the real engine and on the reference engine; any
// difference (or a crash, or a sanitizer report) is a finding.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/ini/Differential.h"

namespace {

// One folder per process, removed at exit: the file is rewritten for every input.
struct Scratch {
  Scratch() : dir(ScratchFolder("fuzz-ini")) {}
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string dir;
};

std::string FilePath() {
  static const Scratch scratch;
  return scratch.dir + "/Vantrel.ini";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteChooser choose(data, size);
  const IniProgram program = MakeProgram(choose);
  const std::string difference = RunDifferential(program, FilePath());
  if (!difference.empty()) {
    std::fprintf(stderr, "%s\n%s", difference.c_str(), Describe(program).c_str());
    std::abort();
  }
  return 0;
}

// ini-differential COUNT [FIRST]: the long differential run. Runs COUNT
// seeded programs (seeds FIRST, FIRST+1, ...) on the real engine and the
// reference engine and stops at the first difference, printing the program.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/ini/Differential.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ini-differential COUNT [FIRST]\n");
    return 2;
  }
  const uint64_t count = std::strtoull(argv[1], nullptr, 10);
  const uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const std::filesystem::path dir = ScratchFolder("ini-differential");
  int rc = 0;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    SeededChooser choose(seed);
    const IniProgram program = MakeProgram(choose);
    const std::string difference = RunDifferential(program, (dir / "Vantrel.ini").string());
    if (!difference.empty()) {
      std::printf("seed %llu: %s\n%s", static_cast<unsigned long long>(seed), difference.c_str(),
                  Describe(program).c_str());
      rc = 1;
      break;
    }
    if ((seed - first + 1) % 10000 == 0)
      std::printf("%llu programs agree\n", static_cast<unsigned long long>(seed - first + 1));
  }
  if (rc == 0) std::printf("%llu programs agree\n", static_cast<unsigned long long>(count));
  std::filesystem::remove_all(dir);
  return rc;
}

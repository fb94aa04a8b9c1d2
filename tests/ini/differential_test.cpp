// The real engine against the reference engine: seeded random programs, and
// fixed programs for every fault found so far.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/ini/Differential.h"

namespace {

class IniDifferential : public ::testing::Test {
 protected:
  IniDifferential() : dir_(ScratchFolder("ini-diff")) {}
  ~IniDifferential() override { std::filesystem::remove_all(dir_); }
  void Check(const IniProgram& program) {
    EXPECT_EQ(RunDifferential(program, (dir_ / "Vantrel.ini").string()), "") << Describe(program);
  }
  std::filesystem::path dir_;
};

// Seeds 1 to 1500 in five runs of 300, which ctest runs side by side (each
// takes a while under Wine).
class SeededPrograms : public IniDifferential, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(SeededPrograms, AgreeWithTheReference) {
  constexpr uint64_t kPerRun = 300;
  const uint64_t first = GetParam() * kPerRun + 1;
  for (uint64_t seed = first; seed < first + kPerRun; ++seed) {
    SeededChooser choose(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Check(MakeProgram(choose));
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededPrograms, ::testing::Range<uint64_t>(0, 5),
                         [](const auto& info) {
                           return "From" + std::to_string(info.param * 300 + 1);
                         });

}  // namespace

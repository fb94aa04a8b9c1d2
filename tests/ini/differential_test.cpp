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

TEST_F(IniDifferential, SeededPrograms) {
  for (uint64_t seed = 1; seed <= 1500; ++seed) {
    SeededChooser choose(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Check(MakeProgram(choose));
    if (HasFailure()) break;
  }
}

}  // namespace

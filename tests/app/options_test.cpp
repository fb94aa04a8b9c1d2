// The command line: help and version print and end with status 0, anything
// else is refused with a usage message and status 2.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "app/ProgramOptions.h"

TEST(ProgramOptions, HelpVersionAndRefusals) {
  const std::string usage = "Usage: vantrelix [--help | --version]\n";
  const std::string version = "vantrelix " + BuildVersion() + "\n";
  const struct {
    std::vector<const char*> Args;
    int Status;  // -1: the program runs
    std::string Out, ErrStart;
  } cases[] = {
      {{}, -1, "", ""},
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"--verbose"}, 2, "", "vantrelix: unknown argument '--verbose'\n" + usage},
      {{"Vantrel.ini"}, 2, "", "vantrelix: unknown argument 'Vantrel.ini'\n" + usage},
      {{"-platform", "offscreen"}, 2, "", "vantrelix: unknown argument '-platform'\n" + usage},
      {{"--version", "--help"}, 2, "", "vantrelix: unknown argument '--help'\n" + usage},
      {{""}, 2, "", "vantrelix: unknown argument ''\n" + usage},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"vantrelix"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    std::ostringstream out, err;
    const auto status = ReadProgramOptions(static_cast<int>(argv.size()), argv.data(), out, err);
    const std::string what = c.Args.empty() ? "(none)" : c.Args[0];
    EXPECT_EQ(status.value_or(-1), c.Status) << what;
    if (c.Status == 0) {
      EXPECT_EQ(out.str().substr(0, c.Out.size()), c.Out) << what;
    } else {
      EXPECT_EQ(out.str(), c.Out) << what;
    }
    EXPECT_EQ(err.str().substr(0, c.ErrStart.size()), c.ErrStart) << what;
    if (c.Status == 2) {
      EXPECT_NE(err.str().find("--help"), std::string::npos) << what;
    }
  }
}

TEST(ProgramOptions, VersionIsTheBuildsDottedNumber) {
  const std::string v = BuildVersion();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.find_first_not_of("0123456789."), std::string::npos) << v;
}

// --user-settings is taken only where the caller asks for it (Windows), alone.
TEST(ProgramOptions, UserSettingsOnlyWhereAskedFor) {
  const char* alone[] = {"vantrelix", "--user-settings"};
  std::ostringstream out, err;
  EXPECT_EQ(ReadProgramOptions(2, alone, out, err).value_or(-1), 2);
  EXPECT_NE(err.str().find("unknown argument '--user-settings'"), std::string::npos);

  const struct {
    std::vector<const char*> Args;
    int Status;  // -1: the program runs
    bool UserSettings;
  } cases[] = {
      {{}, -1, false},
      {{"--user-settings"}, -1, true},
      {{"--user-settings", "--user-settings"}, 2, false},
      {{"--user-settings", "--help"}, 2, false},
      {{"--help"}, 0, false},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"vantrelix"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    std::ostringstream o, e;
    TRunOptions run;
    const auto status = ReadProgramOptions(static_cast<int>(argv.size()), argv.data(), o, e, &run);
    const std::string what = c.Args.empty() ? "(none)" : c.Args.back();
    EXPECT_EQ(status.value_or(-1), c.Status) << what;
    EXPECT_EQ(run.UserSettings, c.UserSettings) << what;
    if (c.Status == 0) {
      EXPECT_NE(o.str().find("%APPDATA%\\Vantrelix"), std::string::npos);
    }
    if (c.Status == 2) {
      EXPECT_NE(e.str().find("--user-settings]"), std::string::npos) << what;
    }
  }
}

#include "app/ProgramOptions.h"

#include <string_view>

#ifndef VANTRELIX_VERSION
#error "VANTRELIX_VERSION comes from the build: the project's version in CMakeLists.txt"
#endif

namespace {

const char* const kUsage = "Usage: vantrelix [--help | --version]\n";
const char* const kUsageUser = "Usage: vantrelix [--help | --version | --user-settings]\n";
const char* const kHelp =
    "Vantrelix: a tray front end that starts and stops an SSL tunnel for an IRC client.\n"
    "It keeps its settings in Vantrel.ini in the current folder; one Vantrelix runs per folder.\n"
    "\n"
    "  -h, --help     print this help and end\n"
    "  -V, --version  print the version and end\n";
const char* const kHelpUser =
    "  --user-settings  keep the settings in %APPDATA%\\Vantrelix instead (the Start menu's way)\n";

}  // namespace

std::string BuildVersion() { return VANTRELIX_VERSION; }

std::optional<int> ReadProgramOptions(int Argc, const char* const* Argv, std::ostream& Out,
                                      std::ostream& Err, TRunOptions* Run) {
  if (Argc <= 1) return std::nullopt;
  const std::string_view first = Argv[1];
  const char* const usage = Run ? kUsageUser : kUsage;
  // Only one option at a time: what a second would mean is anybody's guess.
  if (Argc == 2 && (first == "--help" || first == "-h")) {
    Out << usage << kHelp << (Run ? kHelpUser : "");
    return 0;
  }
  if (Argc == 2 && Run && first == "--user-settings") {
    Run->UserSettings = true;
    return std::nullopt;
  }
  if (Argc == 2 && (first == "--version" || first == "-V")) {
    Out << "vantrelix " << BuildVersion() << '\n';
    return 0;
  }
  const std::string_view wrong = (first == "--help" || first == "-h" || first == "--version" ||
                                  first == "-V")
                                     ? std::string_view(Argv[2])
                                     : first;
  Err << "vantrelix: unknown argument '" << wrong << "'\n"
      << usage << "Try 'vantrelix --help' for more information.\n";
  return 2;
}

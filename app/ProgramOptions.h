#pragma once
// The program's command line. Vantrelix takes its settings from the folder it
// runs in, so the options print something and end, or (on Windows, where no
// launch script changes the folder first) move to the user's own settings
// folder; any other argument is refused before a display is opened or a file
// touched.
#include <optional>
#include <ostream>
#include <string>

// The version of the build (the project's version in CMake).
std::string BuildVersion();

// What the command line asks of a program that runs.
struct TRunOptions {
  // --user-settings: the settings live in the user's own folder, not the
  // current one (the Start menu's shortcut on Windows passes it).
  bool UserSettings = false;
};

// Reads the arguments after the program's name. Answers the exit status when
// the program is to end here: 0 after --help or --version (printed to Out),
// 2 after anything else (a usage message on Err); nothing when it is to run.
// --user-settings is taken only where Run is given, and sets it there.
std::optional<int> ReadProgramOptions(int Argc, const char* const* Argv, std::ostream& Out,
                                      std::ostream& Err, TRunOptions* Run = nullptr);

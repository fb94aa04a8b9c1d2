#pragma once
// The program's command line. Vantrelix takes its settings from the folder it
// runs in, so the only options are those that print something and end; any
// other argument is refused before a display is opened or a file touched.
#include <optional>
#include <ostream>
#include <string>

// The version of the build (the project's version in CMake).
std::string BuildVersion();

// Reads the arguments after the program's name. Answers the exit status when
// the program is to end here: 0 after --help or --version (printed to Out),
// 2 after anything else (a usage message on Err); nothing when it is to run.
std::optional<int> ReadProgramOptions(int Argc, const char* const* Argv, std::ostream& Out,
                                      std::ostream& Err);

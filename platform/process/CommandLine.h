#pragma once
// Turning one command line into a program and its arguments, without a shell.
#include <string>
#include <vector>

namespace platform::process {

// Splits a command line the way Windows programs split theirs: blanks and
// tabs separate; the first argument ends at the first blank outside double
// quotes and its quotes are simply dropped; in the others double quotes group,
// "" inside a quoted part is a literal quote, 2n backslashes before a quote
// give n backslashes and a grouping quote, 2n+1 give n and a literal quote,
// and backslashes elsewhere are literal.
std::vector<std::string> SplitCommandLine(const std::string& CommandLine);

// Finds the program file for Name. A name with a folder in it ("/" on
// Linux; "\\", "/" or a drive on Windows) is taken as given; otherwise the
// folders of ProgramFolders are searched in turn on Linux, the running
// program's own directory and then the absolute directories of PATH on
// Windows. The current directory is never searched (Windows would search it
// second). On Windows a name without an extension gets ".exe". Answers the
// path, or an empty text with Error set: ENOENT or EACCES on Linux,
// ERROR_FILE_NOT_FOUND or ERROR_ACCESS_DENIED on Windows.
// (ProgramPath.cpp, WinProgramPath.cpp.)
std::string FindProgram(const std::string& Name, int& Error);

// Where FindProgram looks on Linux, each folder ending in "/": the running
// program's own folder Own (so a build tree or an unpacked copy finds its
// helpers), then ../libexec/vantrelix beside it (where an installed
// program's helpers live), then the absolute folders of Path (a PATH value).
// Own empty: only Path's.
std::vector<std::string> ProgramFolders(const std::string& Own, const std::string& Path);

// The directory of the running program, with its separator at the end; empty if unknown.
std::string OwnDirectory();

}  // namespace platform::process

#pragma once
// What differs between Linux (stunnel4, run in this very process) and
// Windows (tstunnel.exe, run as a child): PosixSystem.cpp, WinSystem.cpp.
// Texts are UTF-8 on Windows.
#include <optional>
#include <string>

namespace launcher::sys {

std::optional<std::string> Environment(const char* Name);

// A file (not a folder; a link is followed) that can be read.
bool IsReadableFile(const std::string& Path);
// Anything there, a dangling link too.
bool Exists(const std::string& Path);
std::optional<std::string> ReadWholeFile(const std::string& Path);

// The CA bundle that checks servers when neither -A nor VANTRELIX_CA_FILE
// names one, and the refusal when it cannot be read.
std::string DefaultCaFile();
std::string DefaultCaUnreadable(const std::string& Path);

// The stunnel to run; refuses the start when there is none.
std::string StunnelPath();

// The lines of the configuration's global section before "debug".
std::string Globals();
// A file name as stunnel is to read it.
std::string ForStunnel(const std::string& Path);

// The command that runs stunnel, as a dry run prints it.
std::string DryRunCommand(const std::string& Stunnel);
// Runs stunnel with Config; answers its exit status (on Linux it replaces
// this process and answers only when it could not).
int RunStunnel(const std::string& Stunnel, const std::string& Config);

}  // namespace launcher::sys

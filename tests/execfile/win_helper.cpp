// A child for the launcher's tests on Windows. Driven by its environment
// (its arguments are what the tests look at):
//   EXECFILE_HELPER_RECORD      file to write what it saw into
//   EXECFILE_HELPER_SLEEP_MS    how long to live before exiting (default 0)
//   EXECFILE_HELPER_EXIT        exit code (default 0)
//   EXECFILE_HELPER_SAY         when set, writes a line to its output and one to its errors
//   EXECFILE_HELPER_GRANDCHILD  "plain": starts a sleeping copy of itself with
//                               CreateProcessW (it joins this one's job, if any);
//                               "guarded": starts it through the process layer,
//                               which puts it into a job that dies with this helper
// The grandchild's pid goes into the record as "grandchild".
#include "platform/process/Process.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long EnvNumber(const char* Name) {
  const char* v = std::getenv(Name);
  return v ? std::strtol(v, nullptr, 10) : 0;
}

void WriteRecord(const std::string& Path, const std::string& Text) {
  const std::string tmp = Path + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fputs(Text.c_str(), f);
    std::fclose(f);
    MoveFileExA(tmp.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
}

// A copy of this program that sleeps until it is killed.
DWORD StartGrandchild(const std::string& How) {
  SetEnvironmentVariableA("EXECFILE_HELPER_RECORD", nullptr);
  SetEnvironmentVariableA("EXECFILE_HELPER_GRANDCHILD", nullptr);
  SetEnvironmentVariableA("EXECFILE_HELPER_SAY", nullptr);
  SetEnvironmentVariableA("EXECFILE_HELPER_SLEEP_MS", "600000");
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (How == "guarded") {
    platform::process::StartRequest request;
    request.CommandLine = std::string("\"") + self + "\"";
    request.ShowWindow = 0;  // hidden
    request.EndWithParent = true;
    static std::shared_ptr<platform::process::IChild> child;  // lives as long as this helper
    child = platform::process::Process().Start(request);
    return child ? static_cast<DWORD>(child->Pid()) : 0;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(self, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return 0;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD grandchild = 0;
  if (const char* how = std::getenv("EXECFILE_HELPER_GRANDCHILD")) grandchild = StartGrandchild(how);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  std::string out = "argc=" + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) out += "arg=" + std::string(argv[i]) + "\n";
  out += "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
  out += "show=" + std::to_string((startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1) + "\n";
  out += "priority=" + std::to_string(GetPriorityClass(GetCurrentProcess())) + "\n";
  out += "grandchild=" + std::to_string(grandchild) + "\n";

  if (std::getenv("EXECFILE_HELPER_SAY")) {
    std::fputs("out: hello\n", stdout);
    std::fputs("err: hello\n", stderr);
    std::fflush(stdout);
  }
  const char* record = std::getenv("EXECFILE_HELPER_RECORD");
  if (record) WriteRecord(record, out);
  const long ms = EnvNumber("EXECFILE_HELPER_SLEEP_MS");
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
  return static_cast<int>(EnvNumber("EXECFILE_HELPER_EXIT"));
}

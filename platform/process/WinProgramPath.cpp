// Finding a program on Windows: beside the running program, then in PATH,
// never in the current folder.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/process/CommandLine.h"
#include "platform/text/Win1250.h"

namespace platform::process {

namespace {

bool HasFolder(const std::string& Name) {
  return Name.find_first_of("\\/:") != std::string::npos;
}

bool IsAbsolute(const std::wstring& Dir) {
  return (Dir.size() >= 3 && Dir[1] == L':' && (Dir[2] == L'\\' || Dir[2] == L'/')) ||
         Dir.rfind(L"\\\\", 0) == 0;
}

// 0 when Path is a file (not a folder), else the system's code that says why not.
DWORD Runnable(const std::wstring& Path) {
  const DWORD attributes = GetFileAttributesW(Path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ACCESS_DENIED : 0;
}

// The name as it is searched for: ".exe" added when it has no extension.
std::wstring WithExtension(const std::wstring& Name) {
  const std::size_t slash = Name.find_last_of(L"\\/");
  const std::size_t dot = Name.rfind(L'.');
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) return Name;
  return Name + L".exe";
}

std::vector<std::wstring> SearchFolders() {
  std::vector<std::wstring> dirs;
  if (std::string own = OwnDirectory(); !own.empty()) dirs.push_back(WideFromWin1250(own));
  const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring path(n, L'\0');
  path.resize(n ? GetEnvironmentVariableW(L"PATH", path.data(), n) : 0);
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    // Empty and relative entries would mean the current folder: skipped.
    if (IsAbsolute(dir)) {
      if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
      dirs.push_back(dir);
    }
    start = end + 1;
  }
  return dirs;
}

}  // namespace

std::string OwnDirectory() {
  // The running program does not move; read its place once.
  static const std::string own = [] {
    std::wstring exe(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0 || n >= exe.size()) return std::string();
    exe.resize(n);
    return Win1250FromWide(exe.substr(0, exe.find_last_of(L"\\/") + 1));
  }();
  return own;
}

std::string FindProgram(const std::string& Name, int& Error) {
  Error = ERROR_FILE_NOT_FOUND;
  if (Name.empty()) return {};
  const std::wstring name = WithExtension(WideFromWin1250(Name));
  if (HasFolder(Name)) {
    Error = static_cast<int>(Runnable(name));
    return Error == 0 ? Win1250FromWide(name) : std::string();
  }
  bool denied = false;
  for (const std::wstring& dir : SearchFolders()) {
    const std::wstring candidate = dir + name;
    const DWORD why = Runnable(candidate);
    if (why == 0) {
      Error = 0;
      return Win1250FromWide(candidate);
    }
    denied = denied || why == ERROR_ACCESS_DENIED;
  }
  Error = denied ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  return {};
}

}  // namespace platform::process

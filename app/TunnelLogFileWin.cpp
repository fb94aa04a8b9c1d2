// The log file on Windows: under %LOCALAPPDATA%\Vantrelix, opened for each
// write without sharing write access, which is the lock: another instance
// that holds it open makes this write wait in memory, never the program.
#include <windows.h>

#include <algorithm>
#include <string>

#include "app/TunnelLog.h"
#include "platform/WinHandle.h"
#include "platform/text/Win1250.h"

using platform::UniqueHandle;

namespace {

std::wstring Wide(const std::string& Path) { return platform::WideFromWin1250(Path); }

bool WriteAllAt(HANDLE File, std::string_view Text, LONGLONG At) {
  LARGE_INTEGER to;
  to.QuadPart = At;
  if (!SetFilePointerEx(File, to, nullptr, FILE_BEGIN)) return false;
  while (!Text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(Text.size(), 1 << 20));
    if (!WriteFile(File, Text.data(), chunk, &written, nullptr) || written == 0) return false;
    Text.remove_prefix(written);
  }
  return true;
}

// The newest Keep bytes from a line start become the whole file.
void CutBack(HANDLE File, LONGLONG Size, std::size_t Keep) {
  std::string tail(Keep, '\0');
  LARGE_INTEGER from;
  from.QuadPart = Size - static_cast<LONGLONG>(Keep);
  DWORD got = 0;
  if (!SetFilePointerEx(File, from, nullptr, FILE_BEGIN) ||
      !ReadFile(File, tail.data(), static_cast<DWORD>(Keep), &got, nullptr))
    return;
  tail.resize(got);
  const std::size_t lineStart = tail.find('\n');
  const std::string_view kept =
      lineStart == std::string::npos ? std::string_view() : std::string_view(tail).substr(lineStart + 1);
  if (WriteAllAt(File, kept, 0)) SetEndOfFile(File);
}

}  // namespace

std::string DefaultTunnelLogPath() {
  wchar_t folder[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return platform::Win1250FromWide(folder) + "\\Vantrelix\\tunnel.log";
}

TLogWrite AppendToLogFile(const std::string& Path, std::string_view Text, std::size_t MaxFileSize,
                          std::size_t KeptFileSize) {
  if (Path.empty()) return TLogWrite::Failed;
  const std::size_t slash = Path.find_last_of("\\/");
  if (slash != std::string::npos) CreateDirectoryW(Wide(Path.substr(0, slash)).c_str(), nullptr);
  UniqueHandle file(CreateFileW(Wide(Path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return GetLastError() == ERROR_SHARING_VIOLATION ? TLogWrite::Busy : TLogWrite::Failed;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size)) return TLogWrite::Failed;
  const bool written = WriteAllAt(file.Get(), Text, size.QuadPart);
  const LONGLONG total = size.QuadPart + static_cast<LONGLONG>(Text.size());
  if (written && total > static_cast<LONGLONG>(MaxFileSize)) CutBack(file.Get(), total, KeptFileSize);
  return written ? TLogWrite::Written : TLogWrite::Failed;
}

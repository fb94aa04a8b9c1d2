// Windows: stunnel for Windows' console program tstunnel.exe, run as a
// child with a temporary configuration file. The child is in this
// program's job (Vantrelix puts the tunnel in one that ends with it), so it
// ends with the tunnel; its exit status is passed through.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <vector>

#include "launcher/Refusal.h"
#include "launcher/System.h"
#include "platform/WinHandle.h"

namespace launcher::sys {

namespace {

std::wstring Wide(const std::string& Text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& Text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::wstring WideVariable(const wchar_t* Name) {
  const DWORD n = GetEnvironmentVariableW(Name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(Name, value.data(), n));
  return value;
}

bool IsFile(const std::wstring& Path) {
  const DWORD attributes = GetFileAttributesW(Path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder of Path with its separator; empty when it names none.
std::wstring FolderOf(const std::wstring& Path) {
  const std::size_t slash = Path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : Path.substr(0, slash + 1);
}

std::wstring OwnFolder() {
  std::wstring exe(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
  if (n == 0 || n >= exe.size()) return {};
  exe.resize(n);
  return FolderOf(exe);
}

// Where stunnel's installer keeps its folder: HKLM for all users or HKCU
// for one ("Software\NSIS_stunnel", value "Install_Dir"), in the 64-bit or
// the 32-bit view of the registry, as the installer was built.
std::vector<std::wstring> RegisteredInstallFolders() {
  std::vector<std::wstring> folders;
  for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(root, L"Software\\NSIS_stunnel", 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        continue;
      std::array<wchar_t, MAX_PATH * 2> value{};
      DWORD size = sizeof(value) - sizeof(wchar_t);
      DWORD type = 0;
      const LSTATUS status =
          RegQueryValueExW(key, L"Install_Dir", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
      RegCloseKey(key);
      if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && value[0] != L'\0')
        folders.emplace_back(value.data());
    }
  }
  return folders;
}

std::wstring WithSeparator(std::wstring Folder) {
  if (!Folder.empty() && Folder.back() != L'\\' && Folder.back() != L'/') Folder += L'\\';
  return Folder;
}

// Beside this program first, then stunnel's install folder as its installer
// registered it, then where it installs by default.
std::vector<std::wstring> StunnelCandidates() {
  std::vector<std::wstring> candidates;
  if (const std::wstring own = OwnFolder(); !own.empty()) candidates.push_back(own + L"tstunnel.exe");
  for (const std::wstring& folder : RegisteredInstallFolders())
    candidates.push_back(WithSeparator(folder) + L"bin\\tstunnel.exe");
  for (const wchar_t* variable : {L"ProgramFiles", L"ProgramFiles(x86)"})
    if (const std::wstring folder = WideVariable(variable); !folder.empty())
      candidates.push_back(WithSeparator(folder) + L"stunnel\\bin\\tstunnel.exe");
  return candidates;
}

// The tstunnel.exe to run, looked up once; refuses when there is none.
const std::wstring& Tstunnel() {
  static const std::wstring found = [] {
    for (const std::wstring& candidate : StunnelCandidates())
      if (IsFile(candidate)) return candidate;
    return std::wstring();
  }();
  if (found.empty())
    Refuse(
        "stunnel is not installed (stunnel is missing): install stunnel for Windows with its "
        "tstunnel.exe; it is looked for beside stunnel-3.8.exe, in stunnel's install folder, then in "
        "%ProgramFiles%\\stunnel\\bin and %ProgramFiles(x86)%\\stunnel\\bin");
  return found;
}

constexpr const wchar_t* kConfigPrefix = L"vantrelix-tunnel-";

// True while the process Pid runs (one of another user's cannot be opened,
// but runs all the same).
bool Running(DWORD Pid) {
  const platform::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, Pid));
  if (!process.Valid()) return GetLastError() == ERROR_ACCESS_DENIED;
  return WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

struct TSearchCloser {
  void operator()(HANDLE Search) const { FindClose(Search); }
};

// Vantrelix stops the tunnel by ending its whole job, this program too,
// which then cannot remove its configuration: the next start removes those
// whose writer (the pid in the name) no longer runs.
void RemoveLeftovers(const std::wstring& Temp) {
  WIN32_FIND_DATAW found{};
  const HANDLE first = FindFirstFileW((Temp + kConfigPrefix + L"*.conf").c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) return;
  const std::unique_ptr<void, TSearchCloser> search(first);
  const std::size_t prefix = std::wcslen(kConfigPrefix);
  do {
    const DWORD pid = std::wcstoul(found.cFileName + prefix, nullptr, 10);
    if (pid != 0 && pid != GetCurrentProcessId() && !Running(pid))
      DeleteFileW((Temp + found.cFileName).c_str());
  } while (FindNextFileW(search.get(), &found));
}

// The configuration in a new file of its own in the user's temporary folder,
// removed when its owner goes.
class TTempConfig {
 public:
  explicit TTempConfig(const std::string& Config) {
    std::array<wchar_t, MAX_PATH + 1> buffer{};
    const DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0 || n > buffer.size()) Refuse("cannot find the temporary folder for stunnel's configuration");
    const std::wstring temp(buffer.data(), n);
    RemoveLeftovers(temp);
    for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
      const std::wstring path = temp + kConfigPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(attempt) + L".conf";
      // CREATE_NEW: never a file that is already there, nor one a link names.
      platform::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_TEMPORARY, nullptr));
      if (!file.Valid()) continue;
      FPath = path;
      DWORD written = 0;
      if (!WriteFile(file.Get(), Config.data(), static_cast<DWORD>(Config.size()), &written, nullptr) ||
          written != Config.size())
        Refuse("cannot write stunnel's configuration " + Utf8(path));
    }
    if (FPath.empty()) Refuse("cannot create stunnel's configuration in " + Utf8(temp));
  }
  ~TTempConfig() {
    if (!FPath.empty()) DeleteFileW(FPath.c_str());
  }
  TTempConfig(const TTempConfig&) = delete;
  TTempConfig& operator=(const TTempConfig&) = delete;

  const std::wstring& Path() const { return FPath; }

 private:
  std::wstring FPath;
};

// The child writes where this program writes.
HANDLE InheritedStd(DWORD Which) {
  const HANDLE handle = GetStdHandle(Which);
  if (handle && handle != INVALID_HANDLE_VALUE)
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

}  // namespace

std::optional<std::string> Environment(const char* Name) {
  const std::wstring name = Wide(Name);
  const DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
  return Utf8(WideVariable(name.c_str()));
}

bool IsReadableFile(const std::string& Path) {
  const std::wstring path = Wide(Path);
  if (!IsFile(path)) return false;
  platform::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.Valid();
}

bool Exists(const std::string& Path) {
  return GetFileAttributesW(Wide(Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> ReadWholeFile(const std::string& Path) {
  platform::UniqueHandle file(CreateFileW(Wide(Path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return std::nullopt;
  std::string text;
  std::array<char, 4096> buffer{};
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0)
    text.append(buffer.data(), got);
  return text;
}

// stunnel's own bundle: config\ca-certs.pem in its install folder (above
// the bin folder of tstunnel.exe), else ca-certs.pem beside tstunnel.exe.
std::string DefaultCaFile() {
  const std::wstring bin = FolderOf(Tstunnel());
  const std::wstring above = bin.size() > 1 ? FolderOf(bin.substr(0, bin.size() - 1)) : bin;
  const std::wstring installed = above + L"config\\ca-certs.pem";
  const std::wstring beside = bin + L"ca-certs.pem";
  return Utf8(IsFile(installed) || !IsFile(beside) ? installed : beside);
}

std::string DefaultCaUnreadable(const std::string& Path) {
  return "cannot read stunnel's CA bundle " + Path + ": give -A CAFILE or set VANTRELIX_CA_FILE";
}

std::string StunnelPath() { return Utf8(Tstunnel()); }

// stunnel for Windows has no foreground, pid or syslog: tstunnel.exe stays
// in front and logs to its console.
std::string Globals() { return {}; }

// stunnel for Windows works in its own folder: every file it is to read
// gets its full path.
std::string ForStunnel(const std::string& Path) {
  const std::wstring path = Wide(Path);
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return Path;
  std::wstring full(n, L'\0');
  full.resize(GetFullPathNameW(path.c_str(), n, full.data(), nullptr));
  return Utf8(full);
}

std::string DryRunCommand(const std::string& Stunnel) {
  return "\"" + Stunnel + "\" <temporary configuration file>";
}

int RunStunnel(const std::string& Stunnel, const std::string& Config) {
  const TTempConfig config(Config);
  const std::wstring program = Wide(Stunnel);
  std::wstring command = L"\"" + program + L"\" \"" + config.Path() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritedStd(STD_INPUT_HANDLE);
  startup.hStdOutput = InheritedStd(STD_OUTPUT_HANDLE);
  startup.hStdError = InheritedStd(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info))
    Refuse("cannot run " + Stunnel + ": error " + std::to_string(GetLastError()));
  const platform::UniqueHandle process(info.hProcess);
  const platform::UniqueHandle thread(info.hThread);
  WaitForSingleObject(process.Get(), INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.Get(), &status);
  return static_cast<int>(status);
}

}  // namespace launcher::sys

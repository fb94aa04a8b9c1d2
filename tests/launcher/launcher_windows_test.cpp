// The tunnel program on Windows, run as Vantrelix runs it, beside a
// stand-in tstunnel.exe that writes down the configuration it was given and
// listens on the local port: where tstunnel.exe is looked for, what the
// configuration says, what is refused, and that the temporary configuration
// is gone once stunnel ends.

// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinHandle.h"
#include "tests/TempFolder.h"
#include "tests/launcher/TestCertificates.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A path of the build tree (a Linux path) as Wine's programs reach it.
fs::path Built(std::string Path) {
  if (!Path.empty() && Path[0] == '/') Path = "Z:" + Path;
  for (char& c : Path)
    if (c == '/') c = '\\';
  return fs::path(Path);
}

std::string ReadText(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& Path, const std::string& Text) {
  fs::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << Text;
}

std::wstring Quoted(const std::wstring& Arg) { return L"\"" + Arg + L"\""; }

std::wstring Wide(const std::string& Text) { return std::wstring(Text.begin(), Text.end()); }

// A port on 127.0.0.1 that nothing listens on just now.
int FreePort() {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  int size = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(s);
  return ntohs(address.sin_port);
}

bool Connect(int Port) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(Port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  closesocket(s);
  return ok;
}

// stunnel's install folder registered for the current user, as its
// installer does for a one-user install; removed again at the end.
class TRegisteredStunnel {
 public:
  explicit TRegisteredStunnel(const fs::path& Folder) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\NSIS_stunnel", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                    nullptr);
    const std::wstring value = Folder.wstring();
    RegSetValueExW(key, L"Install_Dir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  ~TRegisteredStunnel() { RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\NSIS_stunnel"); }
  TRegisteredStunnel(const TRegisteredStunnel&) = delete;
  TRegisteredStunnel& operator=(const TRegisteredStunnel&) = delete;
};

struct TResult {
  DWORD Status = 0;
  std::string Out;
  std::string Err;
};

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    Root = MakeTempFolder("launcher");
    Own = Root / "Vantrelix";
    Settings = Root / "settings";
    fs::create_directories(Own);
    fs::create_directories(Settings);
    fs::copy_file(Built(VANTRELIX_LAUNCHER_EXE), Own / "stunnel-3.8.exe");
    Ca = Root / "ca.pem";
    WriteText(Ca, kCaPem);
    // Wine sets a 64-bit program's ProgramFiles from ProgramW6432.
    Env[L"ProgramFiles"] = Env[L"ProgramW6432"] = (Root / "pf").wstring();
    Env[L"ProgramFiles(x86)"] = (Root / "pf86").wstring();
    Env[L"VANTRELIX_CA_FILE"] = L"";
  }
  void TearDown() override {
    // Windows removes no file that is still open: the output files go
    // first, and the ended children's inherited handles may take Wine a
    // moment to let go of.
    Out.Reset();
    Err.Reset();
    std::error_code ignored;
    for (int attempt = 0; attempt < 50 && fs::exists(Root, ignored); ++attempt) {
      fs::remove_all(Root, ignored);
      if (ignored) Sleep(100);
    }
    WSACleanup();
  }

  fs::path PlaceStunnel(const fs::path& Folder) {
    fs::create_directories(Folder);
    fs::copy_file(Built(VANTRELIX_STANDIN_EXE), Folder / "tstunnel.exe");
    return Folder / "tstunnel.exe";
  }
  fs::path InProgramFiles(const char* Variable) { return fs::path(Env[Wide(Variable)]) / "stunnel" / "bin"; }

  // The environment block: this test's own, with Env's variables set (an
  // empty value removes one).
  std::wstring EnvironmentBlock() const {
    std::wstring block;
    const auto overridden = [&](const std::wstring& Entry) {
      const std::wstring name = Entry.substr(0, Entry.find(L'=', 1));
      for (const auto& [key, value] : Env)
        if (_wcsicmp(key.c_str(), name.c_str()) == 0) return true;
      return false;
    };
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1)
      if (!overridden(entry)) block += std::wstring(entry) + L'\0';
    FreeEnvironmentStringsW(strings);
    for (const auto& [key, value] : Env)
      if (!value.empty()) block += key + L"=" + value + L'\0';
    return block + L'\0';
  }

  // Starts the tunnel program in the settings folder, its output into files.
  platform::UniqueHandle Start(const std::vector<std::string>& Args) {
    const fs::path program = Own / "stunnel-3.8.exe";
    std::wstring command = Quoted(program.wstring());
    for (const std::string& arg : Args) command += L" " + Quoted(Wide(arg));
    // New files for each run: Wine may not have let go of the last run's yet.
    ++Runs;
    OutPath = Root / ("out-" + std::to_string(Runs) + ".txt");
    ErrPath = Root / ("err-" + std::to_string(Runs) + ".txt");
    Out = OutputFile(OutPath);
    Err = OutputFile(ErrPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = Out.Get();
    startup.hStdError = Err.Get();
    std::wstring environment = EnvironmentBlock();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), Settings.c_str(),
                        &startup, &info)) {
      ADD_FAILURE() << "cannot start the tunnel program: error " << GetLastError();
      return {};
    }
    CloseHandle(info.hThread);
    return platform::UniqueHandle(info.hProcess);
  }

  TResult Finish(const platform::UniqueHandle& Process) {
    TResult result;
    if (!Process.Valid()) return result;
    EXPECT_EQ(WaitForSingleObject(Process.Get(), 60000), WAIT_OBJECT_0) << "the tunnel program did not end";
    GetExitCodeProcess(Process.Get(), &result.Status);
    Out.Reset();
    Err.Reset();
    result.Out = ReadText(OutPath);
    result.Err = ReadText(ErrPath);
    return result;
  }

  TResult Run(const std::vector<std::string>& Args) { return Finish(Start(Args)); }

  static platform::UniqueHandle OutputFile(const fs::path& Path) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    return platform::UniqueHandle(CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              &inherit, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  TResult DryRun(const std::vector<std::string>& Args) {
    Env[L"VANTRELIX_TUNNEL_DRY_RUN"] = L"1";
    return Run(Args);
  }

  // The tstunnel.exe a dry run names.
  fs::path Chosen() {
    const TResult result = DryRun({"-c", "-d", "6667", "-r", "irc.example.org:6697", "-v", "0"});
    const std::string first = result.Out.substr(0, result.Out.find('\n'));
    if (first.size() < 2 || first[0] != '"') return {};
    return fs::path(first.substr(1, first.find('"', 1) - 1));
  }

  // The configuration lines from "sni" on, as a dry run prints them.
  std::string Checks(const std::vector<std::string>& Args) {
    const TResult result = DryRun(Args);
    EXPECT_EQ(result.Status, 0u) << result.Err;
    const std::size_t sni = result.Out.find("sni =");
    return sni == std::string::npos ? result.Out : result.Out.substr(sni);
  }

  fs::path Root, Own, Settings, Ca, OutPath, ErrPath;
  int Runs = 0;
  std::map<std::wstring, std::wstring> Env;
  platform::UniqueHandle Out, Err;
};

bool Same(const fs::path& A, const fs::path& B) {
  std::error_code error;
  return fs::equivalent(A, B, error);
}

TEST_F(Launcher, WithoutTstunnelSaysStunnelIsMissing) {
  const TResult result = DryRun({"-c", "-d", "6667", "-r", "irc.example.org:6697"});
  EXPECT_EQ(result.Status, 2u);
  EXPECT_EQ(result.Err.rfind("stunnel-3.8.exe: stunnel is not installed", 0), 0u) << result.Err;
  EXPECT_NE(result.Err.find("stunnel is missing"), std::string::npos) << result.Err;
  EXPECT_EQ(result.Out, "");
}

// Each place, once filled, wins over those filled before it.
TEST_F(Launcher, LooksBesideItselfThenInTheRegisteredFolderThenInProgramFiles) {
  const fs::path x86 = PlaceStunnel(InProgramFiles("ProgramFiles(x86)"));
  EXPECT_TRUE(Same(Chosen(), x86)) << Chosen();
  const fs::path programFiles = PlaceStunnel(InProgramFiles("ProgramFiles"));
  EXPECT_TRUE(Same(Chosen(), programFiles)) << Chosen();
  const TRegisteredStunnel registered(Root / "registered");
  const fs::path installed = PlaceStunnel(Root / "registered" / "bin");
  EXPECT_TRUE(Same(Chosen(), installed)) << Chosen();
  const fs::path beside = PlaceStunnel(Own);
  EXPECT_TRUE(Same(Chosen(), beside)) << Chosen();
}

TEST_F(Launcher, RunsTstunnelWithItsConfigurationAndRemovesItAfter) {
  PlaceStunnel(Own);
  const int port = FreePort();
  const fs::path record = Root / "record.txt";
  Env[L"VANTRELIX_STANDIN_RECORD"] = record.wstring();
  const std::string local = "127.0.0.1:" + std::to_string(port);
  const platform::UniqueHandle process =
      Start({"-c", "-d", local, "-r", "irc.example.org:6697", "-A", Ca.string()});
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(record) && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(record)) << ReadText(ErrPath);
  EXPECT_TRUE(Connect(port)) << "the stand-in does not listen on " << local;
  const TResult result = Finish(process);
  EXPECT_EQ(result.Status, 42u) << "the stand-in's status is passed through; " << result.Err;

  const std::string recorded = ReadText(record);
  const fs::path config = recorded.substr(0, recorded.find('\n'));
  EXPECT_EQ(recorded.substr(recorded.find('\n') + 1),
            "; written by stunnel-3.8.exe for: -c -d " + local +
                " -r irc.example.org:6697\n"
                "debug = notice\n\n[tunnel]\nclient = yes\n"
                "accept = " +
                local +
                "\nconnect = irc.example.org:6697\nsni = irc.example.org\n"
                "verifyChain = yes\nCAfile = " +
                Ca.string() + "\ncheckHost = irc.example.org\n");
  EXPECT_EQ(config.extension(), ".conf");
  EXPECT_FALSE(fs::exists(config)) << config << " is left behind";
}

// Vantrelix stops the tunnel by ending its job, the tunnel program too: what
// such a run left behind goes at the next start, what a running one holds
// stays.
TEST_F(Launcher, RemovesConfigurationsLeftBehindByEndedRuns) {
  PlaceStunnel(Own);
  const platform::UniqueHandle ended = Start({"-c"});
  const DWORD endedPid = GetProcessId(ended.Get());
  Finish(ended);
  const fs::path temp = fs::temp_directory_path();
  const fs::path left = temp / ("vantrelix-tunnel-" + std::to_string(endedPid) + "-0.conf");
  const fs::path held = temp / ("vantrelix-tunnel-" + std::to_string(GetCurrentProcessId()) + "-0.conf");
  WriteText(left, "; left behind\n");
  WriteText(held, "; still in use\n");

  const int port = FreePort();
  const fs::path record = Root / "record.txt";
  Env[L"VANTRELIX_STANDIN_RECORD"] = record.wstring();
  const platform::UniqueHandle process =
      Start({"-c", "-d", std::to_string(port), "-r", "irc.example.org:6697", "-v", "0"});
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(record) && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(Connect(port));
  EXPECT_EQ(Finish(process).Status, 42u);
  EXPECT_FALSE(fs::exists(left)) << left << " is still there";
  EXPECT_TRUE(fs::exists(held)) << "the configuration of a running program went";
  std::error_code ignored;
  fs::remove(held, ignored);
  fs::remove(left, ignored);
}

TEST_F(Launcher, ChecksTheServerAsTold) {
  PlaceStunnel(Own);
  const std::string trusted = (Settings / "trusted").string() + "\\";
  WriteText(Settings / "trusted" / "irc.example.org_6697.pem", kOwnPem);
  WriteText(Settings / "trusted" / "ca.example.org_6697.pem", kCaPem);
  EXPECT_EQ(Checks({"-c", "-d", "6667", "-r", "irc.example.org:6697", "-A", Ca.string()}),
            "sni = irc.example.org\nverifyChain = no\nverifyPeer = yes\n"
            "CAfile = " +
                trusted + "irc.example.org_6697.pem\n")
      << "a trusted server certificate is pinned";
  EXPECT_EQ(Checks({"-c", "-d", "6667", "-r", "ca.example.org:6697", "-A", Ca.string()}),
            "sni = ca.example.org\nverifyChain = yes\nCAfile = " + trusted +
                "ca.example.org_6697.pem\ncheckHost = ca.example.org\n")
      << "a trusted CA checks the chain and the name";
  EXPECT_EQ(Checks({"-c", "-d", "6667", "-r", "192.0.2.10:6697", "-A", Ca.string()}),
            "sni =\nverifyChain = yes\nCAfile = " + Ca.string() + "\ncheckIP = 192.0.2.10\n")
      << "an address is checked as an address, without SNI";
  EXPECT_EQ(Checks({"-c", "-d", "6667", "-r", "irc.example.org:6697", "-v", "0"}),
            "sni = irc.example.org\nverifyChain = no\n")
      << "verification off";
  Env[L"VANTRELIX_CA_FILE"] = Ca.wstring();
  EXPECT_EQ(Checks({"-c", "-d", "6667", "-r", "other.example.org:6697"}),
            "sni = other.example.org\nverifyChain = yes\nCAfile = " + Ca.string() +
                "\ncheckHost = other.example.org\n")
      << "VANTRELIX_CA_FILE";
}

TEST_F(Launcher, TrustsStunnelsOwnBundleByDefault) {
  const fs::path tstunnel = PlaceStunnel(InProgramFiles("ProgramFiles"));
  const std::vector<std::string> args = {"-c", "-d", "6667", "-r", "irc.example.org:6697"};
  const TResult missing = DryRun(args);
  EXPECT_EQ(missing.Status, 2u);
  EXPECT_NE(missing.Err.find("cannot read stunnel's CA bundle"), std::string::npos) << missing.Err;
  const fs::path bundle = tstunnel.parent_path().parent_path() / "config" / "ca-certs.pem";
  WriteText(bundle, kCaPem);
  EXPECT_EQ(Checks(args), "sni = irc.example.org\nverifyChain = yes\nCAfile = " + bundle.string() +
                              "\ncheckHost = irc.example.org\n");
}

struct TRefusalCase {
  const char* Message;
  std::vector<std::string> Args;
};

TEST_F(Launcher, RefusesWhatItCannotCarry) {
  PlaceStunnel(Own);
  WriteText(Settings / "trusted" / "bad_6697.pem", "not a certificate\n");
  const std::vector<TRefusalCase> cases = {
      {"unknown option -x", {"-c", "-x", "-d", "6667", "-r", "irc.example.org:6697"}},
      {"option -d needs a value", {"-c", "-r", "irc.example.org:6697", "-d"}},
      {"only client mode is supported", {"-d", "6667", "-r", "irc.example.org:6697"}},
      {"local port '65536' is not a number from 1 to 65535", {"-c", "-d", "65536", "-r", "h:6697"}},
      {"remote port 'abc' is not a number from 1 to 65535", {"-c", "-d", "6667", "-r", "h:abc"}},
      {"control characters are not allowed",
       {"-c", "-d", "6667", "-r", "irc.example.org\nconnect = x:1:6697"}},
      {"verify level '3' is not supported", {"-c", "-d", "6667", "-r", "h:6697", "-v", "3"}},
      {"cannot read CA file", {"-c", "-d", "6667", "-r", "h:6697", "-A", (Root / "none.pem").string()}},
      {"the trusted certificate trusted/bad_6697.pem of bad:6697 does not hold a PEM certificate",
       {"-c", "-d", "6667", "-r", "bad:6697", "-A", Ca.string()}},
  };
  for (const TRefusalCase& refusal : cases) {
    const TResult result = DryRun(refusal.Args);
    EXPECT_EQ(result.Status, 2u) << refusal.Message;
    EXPECT_NE(result.Err.find(std::string("stunnel-3.8.exe: ") + refusal.Message), std::string::npos)
        << "expected: " << refusal.Message << "\ngot: " << result.Err;
    EXPECT_EQ(result.Out, "") << refusal.Message;
  }
}

}  // namespace

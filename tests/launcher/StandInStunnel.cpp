// A stand-in for stunnel for Windows' tstunnel.exe: reads the configuration
// file it is given, listens on its "accept" port on 127.0.0.1, then writes
// down what it got (the file's path on the first line, then its text) to
// the file VANTRELIX_STANDIN_RECORD names, so a test knows it listens. It
// takes one connection and ends with status 42.

// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int kDone = 42;

std::string Narrow(const wchar_t* Text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, Text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The port of the "accept = [ADDRESS:]PORT" line.
int AcceptPort(const std::string& Config) {
  std::istringstream lines(Config);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("accept = ", 0) != 0) continue;
    const std::string value = line.substr(line.rfind(' ') + 1);
    return std::atoi(value.substr(value.rfind(':') + 1).c_str());
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "stand-in tstunnel: one configuration file expected\n");
    return 3;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream config;
  config << in.rdbuf();
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 4;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(AcceptPort(config.str())));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 1) != 0) {
    std::fprintf(stderr, "stand-in tstunnel: cannot listen\n");
    return 5;
  }
  // Written whole under another name first: the test sees all of it or nothing.
  const wchar_t* record = _wgetenv(L"VANTRELIX_STANDIN_RECORD");
  if (record) {
    const std::wstring partial = std::wstring(record) + L".part";
    {
      std::ofstream out(partial.c_str(), std::ios::binary);
      out << Narrow(argv[1]) << "\n" << config.str();
    }
    MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING);
  }
  std::fprintf(stderr, "stand-in tstunnel: listening\n");
  const SOCKET client = accept(listener, nullptr, nullptr);
  if (client != INVALID_SOCKET) closesocket(client);
  closesocket(listener);
  WSACleanup();
  return kDone;
}

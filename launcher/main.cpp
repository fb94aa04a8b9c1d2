// stunnel-3.8.exe: takes the stunnel 3.x client command line that Vantrelix
// builds and runs today's stunnel (5.x) with the same meaning.
#include <string>
#include <vector>

#include "launcher/Launch.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

std::string Utf8(const wchar_t* Text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, Text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, Text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

// The arguments as Windows gave them, in UTF-8.
int wmain(int argc, wchar_t** argv) {
  // Lines end in "\n" as on Linux: whoever reads them splits them alike.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  return launcher::Launch(args);
}
#else
int main(int argc, char** argv) { return launcher::Launch(std::vector<std::string>(argv + 1, argv + argc)); }
#endif

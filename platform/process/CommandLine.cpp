#include "platform/process/CommandLine.h"

namespace platform::process {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program name: quotes toggle grouping and are dropped, backslashes are plain.
std::size_t TakeProgramName(const std::string& s, std::string& Arg) {
  std::size_t i = 0;
  bool quoted = false;
  for (; i < s.size() && (quoted || !IsBlank(s[i])); ++i) {
    if (s[i] == '"')
      quoted = !quoted;
    else
      Arg += s[i];
  }
  return i;
}

std::size_t TakeArgument(const std::string& s, std::size_t i, std::string& Arg) {
  bool quoted = false;
  while (i < s.size()) {
    std::size_t slashes = 0;
    while (i < s.size() && s[i] == '\\') ++slashes, ++i;
    bool copy = true;
    if (i < s.size() && s[i] == '"') {
      if (slashes % 2 == 0) {
        if (quoted && i + 1 < s.size() && s[i + 1] == '"')
          ++i;  // "" inside quotes: one literal quote
        else
          copy = false, quoted = !quoted;
      }
      slashes /= 2;
    }
    Arg.append(slashes, '\\');
    if (i >= s.size() || (!quoted && IsBlank(s[i]))) break;
    if (copy) Arg += s[i];
    ++i;
  }
  return i;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& CommandLine) {
  std::vector<std::string> args;
  std::string first;
  std::size_t i = TakeProgramName(CommandLine, first);
  args.push_back(std::move(first));
  for (;;) {
    while (i < CommandLine.size() && IsBlank(CommandLine[i])) ++i;
    if (i >= CommandLine.size()) break;
    std::string arg;
    i = TakeArgument(CommandLine, i, arg);
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace platform::process

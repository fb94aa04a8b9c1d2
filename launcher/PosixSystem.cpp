// Linux: Debian's stunnel4, which reads its configuration from a descriptor
// and replaces this process, so the process Vantrelix started is stunnel and
// ending it ends the tunnel.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "launcher/Refusal.h"
#include "launcher/System.h"
#include "platform/UniqueFd.h"

namespace launcher::sys {

namespace {

constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

// Where packages install stunnel, in the order they are tried: one text, so
// that a test can make a copy of this program that knows no such place.
constexpr char kInstallPlaces[] =
    "/usr/bin/stunnel4:/usr/bin/stunnel:/usr/local/bin/stunnel4:/usr/local/bin/stunnel:"
    "/bin/stunnel4:/bin/stunnel";

// stunnel reads its configuration from this descriptor (-fd).
constexpr int kConfigFd = 3;

bool Runnable(const std::string& Path) {
  struct stat info {};
  return stat(Path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(Path.c_str(), X_OK) == 0;
}

std::vector<std::string> Split(std::string_view Text, char Separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= Text.size();) {
    std::size_t end = Text.find(Separator, start);
    if (end == std::string_view::npos) end = Text.size();
    parts.emplace_back(Text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The install places first, then "stunnel" and "stunnel4" in the absolute
// folders of PATH. An empty or relative PATH entry names the current folder,
// the settings folder, where a planted "stunnel" would be handed the
// configuration: never looked at.
std::string FindStunnel() {
  for (const std::string& place : Split(kInstallPlaces, ':'))
    if (!place.empty() && place[0] == '/' && Runnable(place)) return place;
  const char* path = std::getenv("PATH");
  for (const std::string& folder : Split(path ? path : "", ':')) {
    if (folder.empty() || folder[0] != '/') continue;
    for (const char* name : {"stunnel", "stunnel4"})
      if (Runnable(folder + "/" + name)) return folder + "/" + name;
  }
  return {};
}

// The configuration in an anonymous memory file at descriptor 3: nothing on
// disk to remove, and it goes with stunnel.
bool PutConfigAtDescriptor(const std::string& Config) {
  platform::UniqueFd memory(memfd_create("vantrelix-tunnel", 0));
  if (memory.Get() < 0 || !platform::WriteAll(memory.Get(), Config) || lseek(memory.Get(), 0, SEEK_SET) != 0)
    return false;
  if (memory.Get() == kConfigFd) {
    (void)memory.Release();
    return true;
  }
  return dup2(memory.Get(), kConfigFd) == kConfigFd;
}

}  // namespace

std::optional<std::string> Environment(const char* Name) {
  const char* value = std::getenv(Name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool IsReadableFile(const std::string& Path) {
  struct stat info {};
  return stat(Path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(Path.c_str(), R_OK) == 0;
}

bool Exists(const std::string& Path) {
  struct stat info {};
  return lstat(Path.c_str(), &info) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string DefaultCaFile() { return kSystemCaFile; }

std::string DefaultCaUnreadable(const std::string& Path) {
  return "cannot read the system CA bundle " + Path + ": install the ca-certificates package";
}

std::string StunnelPath() {
  std::string stunnel = FindStunnel();
  if (stunnel.empty()) Refuse("stunnel is not installed: install the stunnel4 package");
  return stunnel;
}

std::string Globals() { return "foreground = yes\npid =\nsyslog = no\n"; }

std::string ForStunnel(const std::string& Path) { return Path; }

std::string DryRunCommand(const std::string& Stunnel) {
  return Stunnel + " -fd " + std::to_string(kConfigFd);
}

int RunStunnel(const std::string& Stunnel, const std::string& Config) {
  if (!PutConfigAtDescriptor(Config))
    Refuse(std::string("cannot hand stunnel its configuration: ") + std::strerror(errno));
  const std::string fd = std::to_string(kConfigFd);
  execl(Stunnel.c_str(), Stunnel.c_str(), "-fd", fd.c_str(), static_cast<char*>(nullptr));
  Refuse("cannot run " + Stunnel + ": " + std::strerror(errno));
}

}  // namespace launcher::sys

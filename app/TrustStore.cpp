#include "app/TrustStore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/UniqueFd.h"

namespace {

using platform::UniqueFd;
using platform::WriteAll;

bool IsLabelByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Dot-separated labels of letters, digits and "-", none empty: this covers
// IPv4 addresses too. Without "/" and without an empty label no name can
// step out of the folder or name "." or "..".
bool IsHostName(std::string_view Host) {
  if (Host.empty() || Host.size() > 253) return false;
  std::size_t label = 0;
  for (char c : Host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (IsLabelByte(c) && ++label <= 63) {
      continue;
    } else {
      return false;
    }
  }
  return label > 0;
}

bool IsIpv6(std::string_view Host) {
  if (Host.find(':') == std::string_view::npos || Host.size() >= INET6_ADDRSTRLEN) return false;
  in6_addr address{};
  return inet_pton(AF_INET6, std::string(Host).c_str(), &address) == 1;
}

// The port as a plain decimal number, or nothing.
std::optional<std::string> PlainPort(std::string_view Port) {
  while (Port.size() > 1 && Port.front() == '0') Port.remove_prefix(1);
  if (Port.empty() || Port.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : Port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return std::string(Port);
}

[[noreturn]] void Fail(const std::string& What, int Error) {
  throw std::runtime_error(What + ": " + std::strerror(Error));
}

// The trusted folder, private to the user, opened without following a link.
UniqueFd OpenTrustedFolder(const std::string& Folder) {
  const std::string path = Folder + "/" + std::string(kTrustedFolder);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create " + path, errno);
  UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.Get() < 0) Fail("cannot open " + path, errno);
  // A folder made earlier, or by hand, may be open to others.
  if (fchmod(dir.Get(), 0700) != 0) Fail("cannot make " + path + " private", errno);
  return dir;
}

}  // namespace

std::optional<std::string> PinFileName(std::string_view Host, std::string_view Port) {
  if (!IsHostName(Host) && !IsIpv6(Host)) return std::nullopt;
  const std::optional<std::string> port = PlainPort(Port);
  if (!port) return std::nullopt;
  return std::string(Host) + "_" + *port + ".pem";
}

std::optional<std::string> TTrustStore::PinPath(std::string_view Host, std::string_view Port) const {
  const std::optional<std::string> name = PinFileName(Host, Port);
  if (!name) return std::nullopt;
  return FFolder + "/" + std::string(kTrustedFolder) + "/" + *name;
}

bool TTrustStore::Pinned(std::string_view Host, std::string_view Port) const {
  const std::optional<std::string> path = PinPath(Host, Port);
  struct stat st {};
  return path && lstat(path->c_str(), &st) == 0;
}

std::optional<std::string> TTrustStore::Load(std::string_view Host, std::string_view Port) const {
  const std::optional<std::string> path = PinPath(Host, Port);
  if (!path) return std::nullopt;
  UniqueFd fd(open(path->c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    // A certificate file is a few kilobytes; anything huge is not one.
    if (text.size() > (1u << 20)) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

void TTrustStore::Save(std::string_view Host, std::string_view Port, const std::string& Pem) const {
  const std::optional<std::string> name = PinFileName(Host, Port);
  if (!name) throw std::runtime_error("no certificate can be trusted for the server \"" +
                                      std::string(Host) + "\" port \"" + std::string(Port) + "\"");
  const UniqueFd dir = OpenTrustedFolder(FFolder);
  // Written beside its place and renamed over it: the tunnel never reads
  // half a certificate, and a failed write leaves the old one.
  const std::string temporary = "." + *name + ".new";
  unlinkat(dir.Get(), temporary.c_str(), 0);
  {
    UniqueFd out(openat(dir.Get(), temporary.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) Fail("cannot write the trusted certificate " + *name, errno);
    if (fchmod(out.Get(), 0600) != 0 || !WriteAll(out.Get(), Pem) || fsync(out.Get()) != 0) {
      const int error = errno;
      unlinkat(dir.Get(), temporary.c_str(), 0);
      Fail("cannot write the trusted certificate " + *name, error);
    }
  }
  if (renameat(dir.Get(), temporary.c_str(), dir.Get(), name->c_str()) != 0) {
    const int error = errno;
    unlinkat(dir.Get(), temporary.c_str(), 0);
    Fail("cannot store the trusted certificate " + *name, error);
  }
}

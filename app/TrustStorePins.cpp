#include "app/TrustStore.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#endif

#include <filesystem>
#include <system_error>

// The names of the trusted certificates: which servers can have one, and where.

namespace {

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
#if defined(_WIN32)
  // A Windows file name cannot hold the address's ":".
  (void)Host;
  return false;
#else
  if (Host.find(':') == std::string_view::npos || Host.size() >= INET6_ADDRSTRLEN) return false;
  in6_addr address{};
  return inet_pton(AF_INET6, std::string(Host).c_str(), &address) == 1;
#endif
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
  std::error_code error;
  // A link counts as stored even when it leads nowhere: the tunnel program decides.
  return path && std::filesystem::exists(std::filesystem::symlink_status(*path, error));
}


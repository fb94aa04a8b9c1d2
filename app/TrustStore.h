#pragma once
// The servers the user trusts by their own certificate: one PEM file per
// server, "trusted/<host>_<port>.pem" under the settings folder. The tunnel
// program reads the same name (it runs in the settings folder), so the name
// is built from the host exactly as the tunnel is given it, and only for
// hosts that cannot make a path: a host name, an IPv4 or an IPv6 address.
#include <optional>
#include <string>
#include <string_view>

// The folder of the trusted certificates, inside the settings folder.
inline constexpr std::string_view kTrustedFolder = "trusted";

// "host_port.pem" for Host and Port; nothing when Host is not a plain host
// name (letters, digits and "-" in dot-separated labels), an IPv4 address or
// an IPv6 address, or when Port is not a number from 1 to 65535. The port is
// written without leading zeros, as the tunnel program reads it.
std::optional<std::string> PinFileName(std::string_view Host, std::string_view Port);

class TTrustStore {
 public:
  // SettingsFolder: where Vantrel.ini lives ("." for the current folder).
  explicit TTrustStore(std::string SettingsFolder) : FFolder(std::move(SettingsFolder)) {}

  // The pin's path, or nothing for a host or port that cannot have one.
  std::optional<std::string> PinPath(std::string_view Host, std::string_view Port) const;
  // Whether anything is stored under the server's name.
  bool Pinned(std::string_view Host, std::string_view Port) const;
  // The stored file's text; nothing when there is none or it cannot be read.
  std::optional<std::string> Load(std::string_view Host, std::string_view Port) const;
  // Stores Pem as the server's trusted certificate, replacing any earlier
  // one in one step: the folder is made private (0700), the file is the
  // user's alone (0600). Throws std::runtime_error with the reason.
  void Save(std::string_view Host, std::string_view Port, const std::string& Pem) const;

 private:
  std::string FFolder;
};

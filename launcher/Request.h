#pragma once
// The stunnel 3.x client command line that Vantrelix builds, taken apart:
//
//   stunnel-3.8.exe -c -d [ADDRESS:]PORT -r HOST:PORT [-A CAFILE] [-v 0]
//
// Options are read as getopts reads them: "-cd 6667" and "-d6667" are
// "-c -d 6667", "--" ends the options, the last of a repeated one counts.
#include <optional>
#include <string>
#include <vector>

namespace launcher {

struct TRequest {
  std::string LocalArg;   // -d as given
  std::string RemoteArg;  // -r as given
  std::string Accept;     // what stunnel listens on: PORT or ADDRESS:PORT, the port without leading zeros
  std::string RemoteHost;
  std::string RemotePort;  // without leading zeros
  std::string CaOption;    // -A; empty when not given
  bool Verify = true;      // -v 0 turns it off
};

// Every value ends up on a line of stunnel's configuration: a line break or
// any other control character could start a line of its own. Refuses them
// in the arguments and in VANTRELIX_CA_FILE (CaEnv).
void RefuseControlCharacters(const std::vector<std::string>& Args, const std::optional<std::string>& CaEnv);

// Refuses a command line it does not understand, with the script's words.
TRequest ParseRequest(const std::vector<std::string>& Args);

// A server name is checked against the certificate's DNS names and sent as
// SNI; an address (digits and dots, or anything with a colon) is checked
// against its IP addresses, and SNI carries no addresses.
bool HostIsAddress(const std::string& Host);

// The file trusted/HOST_PORT.pem that would hold what the user trusts for
// this very server; empty for hosts with other bytes than letters, digits,
// '.', ':' and '-', which could name a file outside the folder.
std::string TrustedFileName(const TRequest& Request);

}  // namespace launcher

#pragma once
// The check of the four fields the tunnel's command line is built from. The
// line is split into arguments at blanks and quotes, so a field holding one
// would add arguments of its own (a saved "host:6697 -v 0" switches the
// certificate check off); and a line longer than the launcher's 255
// characters would be cut, which changes the remote port.
#include <stdexcept>
#include <string>

// A field that cannot be used; the message names the field and the reason.
class EBadServerEntry : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The tunnel program, the first word of its command line.
extern const std::string TunnelProgram;

// What the server box holds until the user types a server.
inline constexpr char kServerPlaceholder[] = "Pick Another Server";

struct TTunnelFields {
  std::string Bind;       // local bind address ("Local Server")
  std::string LocalPort;  // "Local Port"
  std::string Host;       // remote host ("Server")
  std::string Port;       // remote SSL port ("Port")
};

// The tunnel's command line from the fields, before any cut.
std::string TunnelCommandLine(const TTunnelFields& Fields);

// Raises EBadServerEntry when the server box still holds its placeholder,
// when a field is empty or holds a blank, a quote, a control character or
// one of "<", ">" and "&" (no address holds them, and the desktop would read
// them as markup in the tooltip and the notifications), when a port is not a
// number from 1 to 65535, or when the command line would be longer than 255
// characters.
void CheckTunnelFields(const TTunnelFields& Fields);

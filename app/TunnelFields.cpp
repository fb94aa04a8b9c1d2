#include "app/TunnelFields.h"

#include <algorithm>

#include "execfile/Execfile.h"

namespace {

// Why a field's bytes cannot stand in the command line; empty when they can.
std::string CharacterProblem(const std::string& Text) {
  if (Text.empty()) return "is empty";
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') return "holds a blank";
    if (byte == '"' || byte == '\'') return "holds a quote";
    if (byte < 0x20 || byte == 0x7F) return "holds a control character";
    if (byte == '<' || byte == '>' || byte == '&') return "holds a \"" + std::string(1, c) + "\"";
  }
  return {};
}

bool IsPortNumber(const std::string& Text) {
  if (Text.empty() || Text.size() > 5) return false;
  if (!std::all_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const int value = std::stoi(Text);
  return value >= 1 && value <= 65535;
}

void Refuse(const std::string& Field, const std::string& Reason) {
  throw EBadServerEntry(Field + ": " + Reason);
}

}  // namespace

const std::string TunnelProgram = "stunnel-3.8.exe";

std::string TunnelCommandLine(const TTunnelFields& Fields) {
  return TunnelProgram + " -c -d " + Fields.Bind + ":" + Fields.LocalPort + " -r " + Fields.Host + ":" + Fields.Port;
}

void CheckTunnelFields(const TTunnelFields& Fields) {
  // A first start with nothing typed: the box's own text is no server.
  if (Fields.Host == kServerPlaceholder) throw EBadServerEntry("Type the IRC server's address first");
  const struct {
    const char* Name;
    const std::string& Text;
    bool IsPort;
  } fields[] = {{"Server", Fields.Host, false},
                {"Port", Fields.Port, true},
                {"Local Server", Fields.Bind, false},
                {"Local Port", Fields.LocalPort, true}};
  for (const auto& field : fields)
    if (const std::string problem = CharacterProblem(field.Text); !problem.empty())
      Refuse(field.Name, "the field " + problem);
  for (const auto& field : fields)
    if (field.IsPort && !IsPortNumber(field.Text))
      Refuse(field.Name, "\"" + field.Text + "\" is not a port number from 1 to 65535");
  // The launcher keeps the first 255 characters; beyond them it would cut
  // into the remote port.
  const std::size_t length = TunnelCommandLine(Fields).size();
  if (length > Execfile::InStringMax) {
    // The host and the bind address are the free-length fields; the longer one is named.
    const bool hostLonger = Fields.Host.size() >= Fields.Bind.size();
    Refuse(hostLonger ? "Server" : "Local Server",
           std::string("the field is too long: the tunnel's command line would have ") +
               std::to_string(length) + " characters, at most " +
               std::to_string(Execfile::InStringMax) + " fit");
  }
}

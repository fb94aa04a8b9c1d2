#include "launcher/Launch.h"

#include <cstdio>
#include <optional>

#include "launcher/Certificate.h"
#include "launcher/Config.h"
#include "launcher/Refusal.h"
#include "launcher/Request.h"
#include "launcher/System.h"

namespace launcher {

namespace {

// A variable that is set but empty counts as not set.
std::optional<std::string> SetVariable(const char* Name) {
  std::optional<std::string> value = sys::Environment(Name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// -A wins over VANTRELIX_CA_FILE, which wins over the system's bundle; the
// file must be readable whenever the server is checked.
std::string ChosenCaFile(const TRequest& Request, const std::optional<std::string>& CaEnv) {
  if (!Request.CaOption.empty()) return Request.CaOption;
  if (CaEnv) return *CaEnv;
  return sys::DefaultCaFile();
}

void CheckCaFile(const TRequest& Request, const std::string& CaFile) {
  if (!Request.Verify || sys::IsReadableFile(CaFile)) return;
  if (Request.CaOption.empty() && !SetVariable("VANTRELIX_CA_FILE")) Refuse(sys::DefaultCaUnreadable(CaFile));
  Refuse("cannot read CA file '" + CaFile + "'");
}

// trusted/HOST_PORT.pem, what the user trusts for this very server, wins
// over any CA file: a CA in it checks the chain (and the name), any other
// certificate is pinned. One that cannot be used refuses the start.
TPlan PlanTrust(const TRequest& Request, const std::string& CaFile) {
  TPlan plan{Request, Request.Verify ? TTrust::Chain : TTrust::None, sys::ForStunnel(CaFile)};
  std::string pin = TrustedFileName(Request);
  if (pin.empty() || !sys::Exists(pin) || !Request.Verify) return plan;
  const std::string of =
      "the trusted certificate " + pin + " of " + Request.RemoteHost + ":" + Request.RemotePort;
  const std::optional<std::string> text = sys::IsReadableFile(pin) ? sys::ReadWholeFile(pin) : std::nullopt;
  if (!text) Refuse(of + " cannot be read; the connection is refused");
  const std::optional<TCertificateKind> kind = FirstCertificateKind(*text);
  if (!kind) Refuse(of + " does not hold a PEM certificate; the connection is refused");
  plan.Trust = *kind == TCertificateKind::Authority ? TTrust::Chain : TTrust::Pin;
  plan.CaFile = sys::ForStunnel(pin);
  return plan;
}

int Run(const std::vector<std::string>& Args) {
  const std::optional<std::string> caEnv = sys::Environment("VANTRELIX_CA_FILE");
  RefuseControlCharacters(Args, caEnv);
  const TRequest request = ParseRequest(Args);
  const std::string caFile = ChosenCaFile(request, SetVariable("VANTRELIX_CA_FILE"));
  CheckCaFile(request, caFile);
  const TPlan plan = PlanTrust(request, caFile);
  const std::string stunnel = sys::StunnelPath();
  const std::string config = ConfigText(plan, sys::Globals());
  if (SetVariable("VANTRELIX_TUNNEL_DRY_RUN")) {
    std::printf("%s\n%s", sys::DryRunCommand(stunnel).c_str(), config.c_str());
    return 0;
  }
  return sys::RunStunnel(stunnel, config);
}

}  // namespace

int Launch(const std::vector<std::string>& Args) {
  try {
    return Run(Args);
  } catch (const TRefusal& refusal) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, refusal.Message.c_str());
    return 2;
  }
}

}  // namespace launcher

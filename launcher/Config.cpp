#include "launcher/Config.h"

#include "launcher/Refusal.h"

namespace launcher {

std::string ConfigText(const TPlan& Plan, const std::string& Globals) {
  const TRequest& request = Plan.Request;
  const bool address = HostIsAddress(request.RemoteHost);
  std::string text = std::string("; written by ") + kProgramName + " for: -c -d " + request.LocalArg +
                     " -r " + request.RemoteArg + "\n";
  text += Globals;
  text += "debug = notice\n\n[tunnel]\nclient = yes\n";
  text += "accept = " + request.Accept + "\n";
  text += "connect = " + request.RemoteHost + ":" + request.RemotePort + "\n";
  text += address ? std::string("sni =\n") : "sni = " + request.RemoteHost + "\n";
  switch (Plan.Trust) {
    case TTrust::Pin:
      // Exactly the stored certificate: stunnel looks the server's own
      // certificate up in CAfile and refuses any other.
      text += "verifyChain = no\nverifyPeer = yes\nCAfile = " + Plan.CaFile + "\n";
      break;
    case TTrust::Chain:
      text += "verifyChain = yes\nCAfile = " + Plan.CaFile + "\n";
      text += (address ? "checkIP = " : "checkHost = ") + request.RemoteHost + "\n";
      break;
    case TTrust::None:
      text += "verifyChain = no\n";
      break;
  }
  return text;
}

}  // namespace launcher

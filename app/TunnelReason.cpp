#include "app/TunnelReason.h"

namespace {

// A row: a line that contains Text (and Also, when given) tells Reason; the
// detail is what follows Text in the line.
struct TRow {
  const char* Text;
  const char* Also;
  TTunnelReason Reason;
};

// stunnel 5 and stunnel-3.8.exe, as they write their lines. Order counts:
// the first row that matches wins.
constexpr TRow kRows[] = {
    // stunnel-3.8.exe's own refusals: "stunnel-3.8.exe: MESSAGE".
    {"stunnel-3.8.exe: stunnel is not installed", nullptr, TTunnelReason::StunnelMissing},
    {"stunnel-3.8.exe: the trusted certificate ", nullptr, TTunnelReason::PinUnusable},
    {"stunnel-3.8.exe: ", nullptr, TTunnelReason::BadArgument},
    // Listening: "Binding service [tunnel] to 127.0.0.1:6667: Address already in use (98)",
    // then "Binding service [tunnel] failed".
    {"Address already in use", nullptr, TTunnelReason::PortInUse},
    {"Binding service [", "] failed", TTunnelReason::CannotListen},
    {"Cannot assign requested address", nullptr, TTunnelReason::CannotListen},
    // Connecting: "s_connect: connect 192.0.2.1:6697: Connection refused (111)".
    {"Connection refused", nullptr, TTunnelReason::Refused},
    {"No route to host", nullptr, TTunnelReason::Unreachable},
    {"Network is unreachable", nullptr, TTunnelReason::Unreachable},
    {"Host is unreachable", nullptr, TTunnelReason::Unreachable},
    {"Connection timed out", nullptr, TTunnelReason::Unreachable},
    {"TIMEOUTconnect", nullptr, TTunnelReason::Unreachable},
    // "Error resolving "host": Neither nodename nor servname known (EAI_NONAME)".
    {"Error resolving ", nullptr, TTunnelReason::NotResolved},
    {"No remote host resolved", nullptr, TTunnelReason::NotResolved},
    // The certificate: "CERT: Subject checks failed" (checkHost, checkIP),
    // "CERT: Pre-verification error: unable to get local issuer certificate".
    {"CERT: Subject checks failed", nullptr, TTunnelReason::NameMismatch},
    {"CERT: Pre-verification error: ", nullptr, TTunnelReason::Untrusted},
    // A pinned server (verifyPeer) that shows a certificate other than the pinned one.
    {"CERT: Certificate not found in local repository", nullptr, TTunnelReason::PinChanged},
    // A plain-text server: "SSL_connect: ...: wrong version number".
    {"wrong version number", nullptr, TTunnelReason::NotTls},
};

}  // namespace

std::optional<TLineReason> ReasonOfLine(std::string_view Line) {
  for (const TRow& row : kRows) {
    const std::size_t at = Line.find(row.Text);
    if (at == std::string_view::npos) continue;
    if (row.Also && Line.find(row.Also) == std::string_view::npos) continue;
    return TLineReason{row.Reason, std::string(Line.substr(at + std::string_view(row.Text).size()))};
  }
  return std::nullopt;
}

bool IsConnectionReason(TTunnelReason Reason) {
  switch (Reason) {
    case TTunnelReason::Refused:
    case TTunnelReason::Unreachable:
    case TTunnelReason::Untrusted:
    case TTunnelReason::NameMismatch:
    case TTunnelReason::NotResolved:
    case TTunnelReason::NotTls:
    case TTunnelReason::PinChanged:
      return true;
    default:
      return false;
  }
}

std::string ReasonText(TTunnelReason Reason, const TTunnelPlace& Place, const std::string& Detail) {
  const std::string failed = "Connection failed: ";
  const std::string stopped = "The tunnel stopped: ";
  switch (Reason) {
    case TTunnelReason::Refused:
      return failed + "the server " + Place.Remote + " refused it. Is the server down, or the port wrong?";
    case TTunnelReason::Unreachable:
      return failed + "the server " + Place.Remote + " cannot be reached.";
    case TTunnelReason::Untrusted:
      return failed + "the certificate of " + Place.Host + " is not trusted (" + Detail + ").";
    case TTunnelReason::NameMismatch:
      return failed + "the certificate of the server at " + Place.Remote + " is not made out for " +
             Place.Host + ".";
    case TTunnelReason::NotResolved:
      return failed + "the server name " + Place.Host + " cannot be resolved.";
    case TTunnelReason::NotTls:
      return failed + "the server " + Place.Remote + " does not speak SSL/TLS on that port.";
    case TTunnelReason::PinChanged:
      return failed + "the certificate of " + Place.Remote +
             " changed since you trusted it. Someone may be intercepting the connection: look at "
             "the new certificate before you trust it.";
    case TTunnelReason::PinUnusable:
      return stopped + "the trusted certificate " + Detail;
    case TTunnelReason::PortInUse:
      return stopped + "the local port " + Place.Local + " is already in use by another program.";
    case TTunnelReason::CannotListen:
      return stopped + "it cannot listen on " + Place.Local + ".";
    case TTunnelReason::BadArgument:
      return stopped + "bad argument: " + Detail;
    case TTunnelReason::StunnelMissing:
      return stopped + "stunnel is missing; install the stunnel4 package.";
    case TTunnelReason::Ended:
      return "The tunnel stopped by itself (" + Detail + ").";
    case TTunnelReason::CannotStart:
      return "The tunnel cannot be started: " + Detail;
  }
  return {};
}

bool IsTrustReason(TTunnelReason Reason) {
  return Reason == TTunnelReason::Untrusted || Reason == TTunnelReason::PinChanged;
}

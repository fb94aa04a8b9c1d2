#include "app/TunnelReason.h"

#include <iterator>

namespace {

using std::string_view;

bool StartsWith(string_view Text, string_view Start) { return Text.substr(0, Start.size()) == Start; }
bool EndsWith(string_view Text, string_view End) {
  return Text.size() >= End.size() && Text.substr(Text.size() - End.size()) == End;
}

// stunnel's time stamp, "2026.12.17 03:54:46 ": d stands for a digit.
constexpr string_view kStampPattern = "dddd.dd.dd dd:dd:dd ";

string_view WithoutStamp(string_view Line) {
  if (Line.size() < kStampPattern.size()) return Line;
  for (std::size_t i = 0; i < kStampPattern.size(); ++i) {
    const char c = Line[i];
    if (kStampPattern[i] == 'd' ? (c < '0' || c > '9') : c != kStampPattern[i]) return Line;
  }
  return Line.substr(kStampPattern.size());
}

// A line of stunnel's taken apart: "LOG3[7]: MESSAGE" once it runs, or
// "[!] MESSAGE" while it reads its configuration.
struct TStunnelLine {
  string_view Connection;  // "7", "ui"; empty for the configuration's lines
  string_view Message;
};

std::optional<TStunnelLine> SplitStunnelLine(string_view Line) {
  Line = WithoutStamp(Line);
  if (Line.size() >= 4 && Line[0] == '[' && Line[2] == ']' && Line[3] == ' ')
    return TStunnelLine{{}, Line.substr(4)};
  if (!StartsWith(Line, "LOG") || Line.size() < 5 || Line[3] < '0' || Line[3] > '7' || Line[4] != '[')
    return std::nullopt;
  const std::size_t close = Line.find("]: ", 5);
  if (close == string_view::npos) return std::nullopt;
  return TStunnelLine{Line.substr(5, close - 5), Line.substr(close + 3)};
}

// The system's error text ends such a message: "...: Connection refused (111)".
string_view ErrorPart(string_view Message) {
  const std::size_t at = Message.rfind(": ");
  return at == string_view::npos ? string_view() : Message.substr(at + 2);
}

struct TErrorRow {
  string_view Text;
  TTunnelReason Reason;
};

// Why a connection to one address failed.
constexpr TErrorRow kConnectErrors[] = {
    {"Connection refused", TTunnelReason::Refused},
    {"No route to host", TTunnelReason::Unreachable},
    {"Network is unreachable", TTunnelReason::Unreachable},
    {"Host is unreachable", TTunnelReason::Unreachable},
    {"Connection timed out", TTunnelReason::Unreachable},
};

// Why the local address cannot be listened on.
constexpr TErrorRow kBindErrors[] = {
    {"Address already in use", TTunnelReason::PortInUse},
    {"Cannot assign requested address", TTunnelReason::CannotListen},
};

TLineReason Told(TTunnelReason Reason, string_view Detail, TLineKind Kind = TLineKind::Failure) {
  return TLineReason{Reason, std::string(Detail), Kind, {}};
}

// The row whose text the error part starts with; the detail is the rest.
std::optional<TLineReason> ErrorReason(string_view Message, const TErrorRow* Begin,
                                       const TErrorRow* End, TLineKind Kind) {
  const string_view error = ErrorPart(Message);
  for (const TErrorRow* row = Begin; row != End; ++row)
    if (StartsWith(error, row->Text)) return Told(row->Reason, error.substr(row->Text.size()), Kind);
  return std::nullopt;
}

// stunnel 5 as it writes its messages (after the prefix).
std::optional<TLineReason> MessageReason(string_view Message) {
  using K = TLineKind;
  using R = TTunnelReason;
  // What follows Start, when the message starts with it.
  const auto after = [&](string_view Start) -> std::optional<string_view> {
    if (!StartsWith(Message, Start)) return std::nullopt;
    return Message.substr(Start.size());
  };
  // One address of the server: "s_connect: connect 192.0.2.1:6697: Connection refused (111)",
  // "s_connect: s_poll_wait 192.0.2.1:6697: TIMEOUTconnect exceeded".
  if (after("s_connect: connect ") || after("s_connect: s_poll_wait ")) {
    if (EndsWith(Message, ": TIMEOUTconnect exceeded")) return Told(R::Unreachable, " exceeded", K::Attempt);
    return ErrorReason(Message, std::begin(kConnectErrors), std::end(kConnectErrors), K::Attempt);
  }
  if (Message == "No more addresses to connect") return Told(R::Unreachable, "", K::GaveUp);
  // "Error resolving "host": Neither nodename nor servname known (EAI_NONAME)".
  if (const auto rest = after("Error resolving ")) return Told(R::NotResolved, *rest);
  if (const auto rest = after("No remote host resolved")) return Told(R::NotResolved, *rest);
  // The certificate: "CERT: Subject checks failed" (checkHost, checkIP),
  // "CERT: Pre-verification error: unable to get local issuer certificate".
  // The line after them names the certificate's subject, which the server
  // chose: it is never read.
  if (const auto rest = after("CERT: Subject checks failed")) return Told(R::NameMismatch, *rest);
  if (const auto rest = after("CERT: Pre-verification error: ")) return Told(R::Untrusted, *rest);
  // A pinned server (verifyPeer) that shows a certificate other than the pinned one.
  if (const auto rest = after("CERT: Certificate not found in local repository"))
    return Told(R::PinChanged, *rest);
  // A plain-text server: "SSL_connect: ...: wrong version number".
  if (after("SSL_connect: ") && EndsWith(Message, "wrong version number")) return Told(R::NotTls, "");
  // Listening: "Binding service [tunnel] to 127.0.0.1:6667: Address already in use (98)",
  // then "Binding service [tunnel] failed".
  if (const auto rest = after("Binding service [")) {
    if (EndsWith(Message, "] failed")) return Told(R::CannotListen, *rest);
    return ErrorReason(Message, std::begin(kBindErrors), std::end(kBindErrors), K::Failure);
  }
  return std::nullopt;
}

// stunnel-3.8.exe's own refusals: "stunnel-3.8.exe: MESSAGE".
constexpr string_view kLauncher = "stunnel-3.8.exe: ";
constexpr string_view kNotInstalled = "stunnel is not installed";
constexpr string_view kPinUnusable = "the trusted certificate ";

}  // namespace

std::optional<TLineReason> ReasonOfLine(string_view Line) {
  if (StartsWith(Line, kLauncher)) {
    const string_view message = Line.substr(kLauncher.size());
    if (StartsWith(message, kNotInstalled))
      return Told(TTunnelReason::StunnelMissing, message.substr(kNotInstalled.size()));
    if (StartsWith(message, kPinUnusable))
      return Told(TTunnelReason::PinUnusable, message.substr(kPinUnusable.size()));
    return Told(TTunnelReason::BadArgument, message);
  }
  const std::optional<TStunnelLine> line = SplitStunnelLine(Line);
  if (!line) return std::nullopt;
  std::optional<TLineReason> reason = MessageReason(line->Message);
  if (reason) reason->Connection = std::string(line->Connection);
  return reason;
}

bool IsDebugLine(string_view Line) { return StartsWith(WithoutStamp(Line), "[ ] "); }

std::optional<int> EndingSignal(std::uint32_t ExitCode) {
  // Signal numbers run from 1 to 64 (the last real-time one).
  if (ExitCode > 128 && ExitCode <= 128 + 64) return static_cast<int>(ExitCode - 128);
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

namespace {

// Where to read what the tunnel said before it ended.
std::string SeeTheLog(const std::string& LogPath) {
  return LogPath.empty() ? std::string() : " See the tunnel log " + LogPath + ".";
}

}  // namespace

std::string ReasonText(TTunnelReason Reason, const TTunnelPlace& Place, const std::string& Detail,
                       const std::string& LogPath) {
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
#if defined(_WIN32)
      return stopped + "stunnel is missing; install stunnel for Windows (stunnel.org).";
#else
      return stopped + "stunnel is missing; install the stunnel4 package.";
#endif
    case TTunnelReason::Killed:
      return "The tunnel was killed (signal " + Detail + ")." + SeeTheLog(LogPath);
    case TTunnelReason::Ended:
      return "The tunnel stopped by itself (" + Detail + ")." + SeeTheLog(LogPath);
    case TTunnelReason::CannotStart:
      return "The tunnel cannot be started: " + Detail;
  }
  return {};
}

bool IsTrustReason(TTunnelReason Reason) {
  return Reason == TTunnelReason::Untrusted || Reason == TTunnelReason::PinChanged;
}

#pragma once
// Why the tunnel does not work, in plain words: the tunnel's lines that tell
// a reason (a table of stunnel's and stunnel-3.8.exe's messages), and the
// text a notification gives for each reason.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TTunnelReason {
  // A connection through the tunnel failed.
  Refused,       // nothing accepts connections at the server's port, or it is down
  Unreachable,   // no route, or no answer in time
  Untrusted,     // the certificate chain does not lead to a trusted CA
  NameMismatch,  // the certificate is for another host name or address
  NotResolved,   // the server's name has no address
  NotTls,        // the server does not speak TLS on that port
  PinChanged,    // a server trusted by its own certificate shows another one
  // The tunnel ended by itself.
  PortInUse,       // another program holds the local port
  CannotListen,    // the local address or port cannot be used otherwise
  BadArgument,     // stunnel-3.8.exe refused its command line
  PinUnusable,     // the server's trusted certificate file cannot be used
  StunnelMissing,  // stunnel itself is not installed
  Killed,          // a signal ended it
  Ended,           // any other end
  // The tunnel program could not be started at all.
  CannotStart,
};

// What a line with a reason means for its connection.
enum class TLineKind {
  // The reason holds as it stands: a connection failed, or the tunnel cannot go on.
  Failure,
  // One address of the server failed; stunnel goes on with the next one,
  // so the connection may still be made.
  Attempt,
  // stunnel has tried every address of the server and gives the connection
  // up. The reason is that of its last failed address; the line's own
  // Reason (Unreachable) stands in when no such line was read.
  GaveUp,
};

// A reason a line of the tunnel tells, with the part of the line that
// explains it (e.g. the certificate error).
struct TLineReason {
  TTunnelReason Reason;
  std::string Detail;
  TLineKind Kind = TLineKind::Failure;
  // stunnel's number of the connection the line is about ("LOG3[7]:" gives
  // "7"); empty for a line that is about no one connection.
  std::string Connection;
};

// The reason a line tells, or nothing for an ordinary line. A reason is
// read only from the message a line starts with after stunnel's own prefix
// (time, level and connection); text further on, such as a certificate's
// subject that the server chose, never counts.
std::optional<TLineReason> ReasonOfLine(std::string_view Line);

// stunnel's debug lines, which it dumps in bulk when it cannot start
// ("[ ] errno: (*__errno_location ())"): nothing a user needs.
bool IsDebugLine(std::string_view Line);

// True for the reasons of a connection that failed (the tunnel runs on).
bool IsConnectionReason(TTunnelReason Reason);

// What the tunnel was started with, for the texts.
struct TTunnelPlace {
  std::string Local;   // "127.0.0.1:6667"
  std::string Host;    // "irc.example.org"
  std::string Remote;  // "irc.example.org:6697"
  std::string Port{};  // "6697"
  // The server has a trusted certificate of its own (trusted/HOST_PORT.pem),
  // so a certificate it is refused for is another one than the trusted one.
  bool Pinned = false;
};

// The reasons the user may end by trusting the server's certificate.
bool IsTrustReason(TTunnelReason Reason);

// The notification's text for a reason; Detail is the line's detail, the
// start's error text (CannotStart), the exit status (Ended) or the signal's
// number (Killed). An end points to the tunnel log at LogPath, when given.
std::string ReasonText(TTunnelReason Reason, const TTunnelPlace& Place, const std::string& Detail,
                       const std::string& LogPath = {});

// The signal that ended a child, from the exit code the process layer gives
// (128 + its number); nothing for a child that exited.
std::optional<int> EndingSignal(std::uint32_t ExitCode);
